#include "core/net/api.h"

#include "engine/method_channel.h"
#include "engine/reply_progress.h"

#include <sodium.h>

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <coroutine>
#include <limits>
#include <memory>
#include <optional>

#include "base/network_failure.h"
#include "core/config/deployment.h"

namespace api {

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiFailure& failure) {
    return failure.message();
  } catch (const FormatError& failure) {
    return failure.message();
  } catch (const NetworkFailure& failure) {
    return failure_texts::network(failure.kind());
  } catch (const NetworkError&) {
    return failure_texts::network(NetworkFailure::Other);
  } catch (const TimeoutFailure& failure) {
    return failure.message();
  } catch (const TimeoutError&) {
    return failure_texts::timeout();
  } catch (const engine::ChannelError& failure) {
    // The host's channels answer in Chinese; a bare code (a platform error) is no text for a user.
    return failure.message.isEmpty() ? failure_texts::other() : failure.message;
  } catch (...) {
    // Always Chinese: a library's English what() is for the record, never for the user.
    return failure_texts::other();
  }
}

QString nonce() {
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

QCoro::Task<QByteArray> bounded(QNetworkReply* reply, qint64 max, std::chrono::milliseconds idle) {
  QPointer<QNetworkReply> live(reply);
  QByteArray body;
  for (;;) {
    if (!live) throw NetworkFailure("reply deleted", NetworkFailure::Cancelled);
    // An aborted reply is closed, and may still count bytes it will never give: it is no body.
    if (!live->isOpen()) throw NetworkFailure("reply aborted", NetworkFailure::Cancelled);
    const qint64 available = live->bytesAvailable();
    if (available > 0) {
      // Never take more than one byte past the limit into memory.
      const QByteArray chunk = live->read(std::min(available, max - body.size() + 1));
      if (body.size() + chunk.size() > max) {
        live->abort();
        throw ApiFailure(413, QStringLiteral("返回内容过大"));
      }
      body += chunk;
      // A read that gave nothing waits for the reply to move, or the loop would spin.
      if (!chunk.isEmpty()) continue;
    }
    if (live->isFinished()) co_return body;
    const bool progressed = co_await engine::ReplyProgress(live.data(), idle);
    if (!progressed) {
      if (live) live->abort();
      throw TimeoutError();
    }
  }
}

bool safeExternal(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"magnet") return true;
  if (scheme != u"http" && scheme != u"https") return false;
  // Any "@" in the authority is user information, even an empty one.
  return !url.host().isEmpty() && !url.authority(QUrl::FullyEncoded).contains(u'@');
}

qint64 articleId(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != u"https") return 0;
  if (url.authority(QUrl::FullyEncoded).contains(u'@')) return 0;
  // The site's own port: 443 in production, another one for a private deployment.
  const QUrl site(deployment::current().siteOrigin);
  if (url.host().toLower() != site.host().toLower()) return 0;
  if (url.port(443) != site.port(443)) return 0;
  const QString path = url.path(QUrl::FullyEncoded);
  static const QString prefix = QStringLiteral("/archives/");
  if (!path.startsWith(prefix)) return 0;
  QStringView digits = QStringView(path).mid(prefix.size());
  if (digits.endsWith(u'/')) digits.chop(1);
  if (digits.isEmpty()) return 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return 0;
  }
  bool fits = false;
  const qint64 id = digits.toLongLong(&fits);
  return fits ? id : 0;
}

ImageType uploadImageType(const QByteArray& bytes) {
  auto has = [&bytes](QByteArrayView signature, qsizetype offset) {
    return bytes.size() >= offset + signature.size() &&
           QByteArrayView(bytes).sliced(offset, signature.size()) == signature;
  };
  if (has(QByteArrayView("\x89PNG\r\n\x1a\n", 8), 0))
    return {QStringLiteral("png"), QStringLiteral("image/png")};
  if (has("GIF8", 0)) return {QStringLiteral("gif"), QStringLiteral("image/gif")};
  if (has("RIFF", 0) && has("WEBP", 8)) return {QStringLiteral("webp"), QStringLiteral("image/webp")};
  return {QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
}

}  // namespace api
