/*
 * Carries byte messages between the two ends of a bus, each end delivering into the handlers set
 * on its peer. Sending only queues the delivery on the bus's event loop, so a handler runs after
 * send has returned. The handler tables have no lock, so handlers must be set on the bus's thread.
 */
#include "engine/messenger.h"

#include <QPointer>

namespace engine {

class MessageBus::End : public BinaryMessenger {
 public:
  explicit End(MessageBus* owner) : bus(owner) {}

  void send(const QString& channel, const QByteArray& message, Reply reply) override {
    QPointer<MessageBus> guard(bus);
    End* target = peer;
    QMetaObject::invokeMethod(
        bus,
        [guard, target, channel, message, reply] {
          // The bus owns both ends, so target is valid exactly while the guard is.
          if (!guard) return;
          target->deliver(channel, message, reply);
        },
        Qt::QueuedConnection);
  }

  void setMessageHandler(const QString& channel, Handler handler) override {
    if (handler)
      handlers.insert(channel, std::move(handler));
    else
      handlers.remove(channel);
  }

  End* peer = nullptr;

 private:
  void deliver(const QString& channel, const QByteArray& message, const Reply& reply) {
    // The answer travels back through the loop too, so no caller is re-entered.
    QPointer<MessageBus> guard(bus);
    Reply queued = [guard, reply](const QByteArray& answer) {
      if (!reply || !guard) return;
      QMetaObject::invokeMethod(
          guard.data(),
          [guard, reply, answer] {
            if (guard) reply(answer);
          },
          Qt::QueuedConnection);
    };
    const auto it = handlers.constFind(channel);
    if (it == handlers.cend()) {
      // MethodChannel reads this empty answer as "not implemented", so a caller is not left
      // waiting.
      queued(QByteArray());
      return;
    }
    const Handler handler = it.value();  // a handler may replace itself while it runs
    handler(message, queued);
  }

  MessageBus* bus;
  QHash<QString, Handler> handlers;
};

MessageBus::MessageBus(QObject* parent)
    : QObject(parent), host(std::make_unique<End>(this)), app(std::make_unique<End>(this)) {
  host->peer = app.get();
  app->peer = host.get();
}

// Defined here because End is a complete type only in this file.
MessageBus::~MessageBus() = default;

BinaryMessenger* MessageBus::hostSide() { return host.get(); }
BinaryMessenger* MessageBus::appSide() { return app.get(); }

}  // namespace engine
