#pragma once
#include <QByteArray>
#include <QSize>
#include <optional>

#include "engine/method_channel.h"
#include "platform/clipboard_backend.h"

// The clipboard-image channel's rules: PNG handed over as it is, TIFF converted to PNG, both
// bounded in bytes and pixels before anything is decoded.
namespace clipboard_image {

inline constexpr qsizetype maxPngBytes = 1048576;
inline constexpr qsizetype maxTiffBytes = 16777216;
inline constexpr int maxSide = 10000;
inline constexpr qint64 maxPixels = 40000000;

// Thrown for every refused picture; the channel does not tell them apart.
struct Refused {};

// The picture's size from its header, within the pixel limits; throws Refused otherwise.
QSize validateImage(const QByteArray& bytes);
// PNG bytes, or nothing when the clipboard holds neither PNG nor TIFF; throws Refused.
std::optional<QByteArray> readClipboardImage(host_platform::ClipboardBackend& clipboard);

void handle(host_platform::ClipboardBackend& clipboard, const engine::MethodCall& call,
            engine::MethodResult result);

}  // namespace clipboard_image
