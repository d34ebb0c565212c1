// INTERIM: deleted once the value helpers land on main.
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include "core/net/api.h"

namespace api {
// Gathers the reply's body chunk by chunk and stops with an ApiFailure as soon as the total would
// pass max. The size is tested before the append: with max 10, 8 bytes held and 3 arriving make 11
// and abort the reply, while a total of exactly 10 is accepted.
QCoro::Task<QByteArray> bounded(QNetworkReply* reply, qint64 max) {
  QPointer<QNetworkReply> guard(reply);
  QByteArray body;
  for (;;) {
    // The reply can be destroyed while this coroutine is suspended, so the guard is tested again
    // on each pass before reply is touched.
    if (!guard) throw NetworkError("reply gone");
    const QByteArray chunk = reply->readAll();
    if (body.size() + chunk.size() > max) {
      reply->abort();
      throw ApiFailure(413, QStringLiteral("返回内容过大"));
    }
    body += chunk;
    // Tested after the read, so a reply that had already finished on entry returns its data
    // without waiting for a signal.
    if (reply->isFinished() && reply->bytesAvailable() == 0) break;
    // A new timer each pass makes the limit apply to one wait, not to the whole body.
    QTimer timer;
    timer.setSingleShot(true);
    bool fired = false;
    QObject::connect(&timer, &QTimer::timeout, reply, [&] { fired = true; reply->abort(); });
    timer.start(35000);
    co_await qCoro(reply, &QNetworkReply::readyRead, std::chrono::milliseconds(35000));
    if (fired) throw TimeoutError();
  }
  co_return body;
}
}  // namespace api

// INTERIM stand-ins for the value helpers and the deployment (deleted with this file).
#include "core/config/deployment.h"

namespace api {
// Gives 0 for whatever cannot be read as a number, so callers cannot tell that from a real 0.
// Floats lose their fraction (3.9 gives 3); " 0x1F " is trimmed and read as hex, 31; "12a" gives
// 0.
qint64 number(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) return qint64(value.get<double>());
  if (value.is_string()) {
    QString t = QString::fromStdString(value.get<std::string>()).trimmed();
    bool ok = false;
    qint64 n = t.startsWith(QLatin1String("0x")) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    return ok ? n : 0;
  }
  return 0;
}
// The fallback replaces null only; an empty string stays empty. Values that are not strings come
// back as JSON text, so 5 gives "5".
QString text(const Json& value, const QString& fallback) {
  if (value.is_null()) return fallback;
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}
Json object(const Json& value) { return value.is_object() ? value : Json::object(); }
Json rows(const Json& value) {
  Json out = Json::array();
  if (value.is_array())
    for (const auto& item : value)
      if (item.is_object()) out.push_back(item);
  return out;
}
// Judges by the leading bytes alone, and whatever matches no test, empty input included, is
// reported as JPEG.
ImageType uploadImageType(const QByteArray& bytes) {
  if (bytes.startsWith(QByteArray::fromHex("89504e470d0a1a0a"))) return {"png", "image/png"};
  if (bytes.startsWith("GIF8")) return {"gif", "image/gif"};
  if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return {"webp", "image/webp"};
  return {"jpg", "image/jpeg"};
}
}  // namespace api

namespace {
Deployment& interimDeployment() {
  static Deployment d;
  return d;
}
}  // namespace
const Deployment& deployment::current() { return interimDeployment(); }
void deployment::setCurrent(const Deployment& d) { interimDeployment() = d; }
QString Deployment::siteHost() const { return QUrl(siteOrigin).host(); }
