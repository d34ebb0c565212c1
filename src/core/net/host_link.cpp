#include "core/net/host_link.h"

#include <QHash>
#include <memory>

namespace host_link {
namespace {
engine::BinaryMessenger* current = nullptr;
QHash<QString, std::shared_ptr<engine::MethodChannel>>& channels() {
  static QHash<QString, std::shared_ptr<engine::MethodChannel>> made;
  return made;
}
}  // namespace

void setMessenger(engine::BinaryMessenger* m) {
  channels().clear();
  current = m;
}

engine::BinaryMessenger* messenger() { return current; }

engine::MethodChannel& channel(const QString& name) {
  auto& made = channels();
  auto it = made.find(name);
  if (it == made.end()) {
    if (!current) throw engine::MissingHandler(QStringLiteral("No messenger for channel ") + name);
    it = made.insert(name, std::make_shared<engine::MethodChannel>(name, current));
  }
  return *it.value();
}

}  // namespace host_link
