#pragma once
#include <QByteArray>
#include <memory>
#include <optional>

namespace host_platform {

// The picture data on the system clipboard, by type, as the clipboard holds it.
class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  virtual std::optional<QByteArray> png() = 0;
  virtual std::optional<QByteArray> tiff() = 0;
};

// QGuiApplication's clipboard ("image/png", "image/tiff").
std::unique_ptr<ClipboardBackend> makeSystemClipboard();

}  // namespace host_platform
