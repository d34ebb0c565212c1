#pragma once
// Byte messages between the host and App. A MessageBus holds two linked ends; what one end sends
// reaches the handler the other end registered for the channel. Delivery and replies are queued
// on the event loop (never re-entrant), in arrival order. A message for a channel without a
// handler is answered with an empty reply (not implemented).
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace engine {

class BinaryMessenger {
 public:
  using Reply = std::function<void(const QByteArray& reply)>;
  using Handler = std::function<void(const QByteArray& message, Reply reply)>;
  virtual ~BinaryMessenger() = default;
  // `reply` may be empty when the sender wants no answer.
  virtual void send(const QString& channel, const QByteArray& message, Reply reply = {}) = 0;
  // An empty handler removes the registration.
  virtual void setMessageHandler(const QString& channel, Handler handler) = 0;
};

class MessageBus : public QObject {
  Q_OBJECT
 public:
  explicit MessageBus(QObject* parent = nullptr);
  ~MessageBus() override;
  BinaryMessenger* hostSide();
  BinaryMessenger* appSide();

 private:
  class End;
  std::unique_ptr<End> host;
  std::unique_ptr<End> app;
};

}  // namespace engine
