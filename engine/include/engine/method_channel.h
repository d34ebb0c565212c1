#pragma once
// A named channel of method calls over a BinaryMessenger with the standard method codec.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <stdexcept>

#include "engine/codec.h"
#include "engine/messenger.h"

namespace engine {

// An error reply of the other side, unchanged.
class ChannelError : public std::runtime_error {
 public:
  ChannelError(QString code, QString message, QVariant details = {})
      : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
        code(std::move(code)),
        message(std::move(message)),
        details(std::move(details)) {}
  QString code;
  QString message;
  QVariant details;
};

// Nobody serves the method (or the channel) on the other side.
class MissingHandler : public std::runtime_error {
 public:
  explicit MissingHandler(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Handed to a method-call handler; answer exactly once. Destroyed unanswered, it answers
// not-implemented, so a caller never waits forever.
class MethodResult {
 public:
  explicit MethodResult(BinaryMessenger::Reply reply);
  void success(const QVariant& value = {});
  void error(const QString& code, const QString& message, const QVariant& details = {});
  void notImplemented();
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state;
};

class MethodChannel {
 public:
  using Handler = std::function<void(const MethodCall& call, MethodResult result)>;
  MethodChannel(QString name, BinaryMessenger* messenger);
  ~MethodChannel();
  const QString& name() const { return channelName; }
  void setMethodCallHandler(Handler handler);
  void invokeMethod(const QString& method, const QVariant& arguments,
                    std::function<void(const MethodReply&)> done = {});
  // The same call as a coroutine; a reply that cannot be decoded comes back as an Error reply
  // with code "codec".
  QCoro::Task<MethodReply> call(const QString& method, const QVariant& arguments = {});
  // The value of a successful reply; throws ChannelError or MissingHandler otherwise.
  QCoro::Task<QVariant> invoke(const QString& method, const QVariant& arguments = {});

 private:
  QString channelName;
  BinaryMessenger* messenger;
  std::shared_ptr<bool> alive;
};

}  // namespace engine
