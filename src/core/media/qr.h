#pragma once
// QR codes in pictures, recognised on this machine: the picture's bytes (from the browse cache or
// one strict download) and a decoder that is a plain function of its input, safe on a worker.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace qr {

inline constexpr qint64 maxBytes = 10485760;
inline constexpr qint64 maxPixels = 16000000;
inline constexpr int maxSide = 2048;
inline constexpr int maxTextUnits = 8192;

struct FetchLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(12)};
  std::chrono::milliseconds open{std::chrono::seconds(15)};
  std::chrono::milliseconds head{std::chrono::seconds(20)};
  std::chrono::milliseconds chunk{std::chrono::seconds(20)};
};

// The picture's bytes: the browse cache's copy of "image:" + address when it has one of at most
// 10 MiB, else a download (at most 3 redirects, Referer = the site origin + "/"). FormatError with
// the user's text for refused addresses and answers; time-outs and connection errors as they are.
QCoro::Task<QByteArray> fetchQrImage(QString address, FetchLimits limits = {});

// The trimmed text of the first QR code found (upright, then each quarter turn; dark on light,
// then inverted), or none. FormatError for pictures that cannot be read.
std::optional<QString> decodeQr(const QByteArray& bytes);

// decodeQr on the worker pool, the bytes copied there and the text copied back.
QCoro::Task<std::optional<QString>> decodeQrAsync(QByteArray bytes);

}  // namespace qr
