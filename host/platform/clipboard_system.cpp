/*
 * Reads pictures from the system clipboard as raw bytes, each under one fixed MIME type, without
 * decoding them or converting between PNG and TIFF.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/clipboard_backend.h"

namespace host_platform {
namespace {

class SystemClipboard final : public ClipboardBackend {
 public:
  std::optional<QByteArray> png() override { return typed(QStringLiteral("image/png")); }
  std::optional<QByteArray> tiff() override { return typed(QStringLiteral("image/tiff")); }

 private:
  static std::optional<QByteArray> typed(const QString& type) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    // A missing type gives nullopt, while a type offered without bytes gives an empty array.
    if (!data || !data->hasFormat(type)) return std::nullopt;
    return data->data(type);
  }
};

}  // namespace

std::unique_ptr<ClipboardBackend> makeSystemClipboard() { return std::make_unique<SystemClipboard>(); }

}  // namespace host_platform
