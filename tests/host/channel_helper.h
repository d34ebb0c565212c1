#pragma once
// Shared by the host channel tests: in-memory platform backends and a blocking channel call.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "platform/clipboard_backend.h"
#include "platform/keychain_backend.h"
#include "platform/notification_center.h"

namespace testing_host {

// Answers a call on the app side of the bus, running the event loop until the reply arrives.
engine::MethodReply call(engine::MethodChannel& channel, const QString& method,
                         const QVariant& arguments = {});

class MemoryKeychain final : public host_platform::KeychainBackend {
 public:
  void read(const QString& account, Done done) override;
  void write(const QString& account, const QByteArray& data, Done done) override;
  void remove(const QString& account, Done done) override;

  QHash<QString, QByteArray> items;
  int operations = 0;           // calls that reached the store
  std::optional<int> failWith;  // the next operation fails with this status
};

class MemoryClipboard final : public host_platform::ClipboardBackend {
 public:
  std::optional<QByteArray> png() override { return pngData; }
  std::optional<QByteArray> tiff() override { return tiffData; }
  std::optional<QByteArray> pngData;
  std::optional<QByteArray> tiffData;
};

// Records what the host asks of the notification service; clicks are driven by the test.
class RecordingCenter final : public host_platform::NotificationCenter {
 public:
  void authorised(std::function<void(bool)> done) override;
  void requestAuthorisation(std::function<void(bool)> done) override;
  void post(const host_platform::NotificationRequest& request, std::function<void(bool)> done) override;
  void removeAll() override { ++removals; }
  void openSettings() override { ++settingsOpened; }
  void activateApplication() override { ++activations; }

  bool granted = false;
  bool refuse = false;
  std::vector<host_platform::NotificationRequest> posted;
  int removals = 0;
  int settingsOpened = 0;
  int activations = 0;
};

// Picture files made with Qt's own writers.
QByteArray encoded(const QImage& image, const char* format, int compression = -1);
// A valid PNG padded with an ancillary chunk to exactly `size` bytes.
QByteArray pngOfSize(qsizetype size);
// Pixels that do not compress.
QImage noise(int width, int height);

}  // namespace testing_host
