#include "core/net/host_link.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <memory>

namespace host_link {
namespace {

// The given messenger, counting the calls that still wait for their answer.
class CountingMessenger : public engine::BinaryMessenger {
 public:
  explicit CountingMessenger(engine::BinaryMessenger* inner) : inner(inner) {}
  void send(const QString& channel, const QByteArray& message, Reply reply) override {
    if (!reply) return inner->send(channel, message);
    ++*unanswered;
    inner->send(channel, message, [count = unanswered, reply](const QByteArray& answer) {
      --*count;
      reply(answer);
    });
  }
  void setMessageHandler(const QString& channel, Handler handler) override {
    inner->setMessageHandler(channel, std::move(handler));
  }
  int waiting() const { return *unanswered; }

 private:
  engine::BinaryMessenger* inner;
  std::shared_ptr<int> unanswered = std::make_shared<int>(0);
};

std::unique_ptr<CountingMessenger> current;

QHash<QString, std::shared_ptr<engine::MethodChannel>>& channels() {
  static QHash<QString, std::shared_ptr<engine::MethodChannel>> made;
  return made;
}

// Calls already sent get their answer before their messenger is let go, so none is left waiting
// forever on a bus that is about to go.
void settle() {
  if (!current || !QCoreApplication::instance()) return;
  QDeadlineTimer deadline(settleLimitMs);
  while (current->waiting() > 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

void setMessenger(engine::BinaryMessenger* m) {
  settle();
  channels().clear();
  current = m ? std::make_unique<CountingMessenger>(m) : nullptr;
}

engine::BinaryMessenger* messenger() { return current.get(); }

engine::MethodChannel& channel(const QString& name) {
  auto& made = channels();
  auto it = made.find(name);
  if (it == made.end()) {
    if (!current) throw engine::MissingHandler(QStringLiteral("No messenger for channel ") + name);
    it = made.insert(name, std::make_shared<engine::MethodChannel>(name, current.get()));
  }
  return *it.value();
}

}  // namespace host_link
