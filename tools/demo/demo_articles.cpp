#include "demo_articles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "fake_articles.h"
#include "fake_server.h"
#include "fake_site_reading.h"

namespace demo {

namespace {

using Json = nlohmann::ordered_json;

QByteArray painted(const QString& name) {
  // A landscape of soft bands in colours taken from the name, so that every picture differs.
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
  auto colour = [&](int k) { return QColor(quint8(hash[k]), quint8(hash[k + 1]), quint8(hash[k + 2])); };
  QImage image(960, 540, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 540);
  sky.setColorAt(0, colour(0).lighter(150));
  sky.setColorAt(1, colour(3));
  painter.fillRect(image.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour(6).lighter(170));
  painter.drawEllipse(QPointF(200 + quint8(hash[9]), 140), 60, 60);
  for (int band = 0; band < 3; ++band) {
    painter.setBrush(colour(10 + band * 3).darker(110 + band * 20));
    QPolygonF hills;
    hills << QPointF(0, 540);
    for (int x = 0; x <= 960; x += 80)
      hills << QPointF(x, 300 + band * 70 + (quint8(hash[(x / 80 + band * 5) % 32]) % 60));
    hills << QPointF(960, 540);
    painter.drawPolygon(hills);
  }
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

QByteArray sticker(int n) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromHsv((n * 53) % 360, 140, 250));
  painter.drawEllipse(QRectF(4, 4, 56, 56));
  painter.setBrush(QColor(60, 40, 40));
  painter.drawEllipse(QRectF(20, 22, 7, 9));
  painter.drawEllipse(QRectF(37, 22, 7, 9));
  painter.setPen(QPen(QColor(60, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(19, 26, 26, 22), -20 * 16, -140 * 16);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Made once with a real tool and kept in the cache directory; empty when the tool is missing.
QByteArray made(const QString& path, const QString& program, const QStringList& arguments) {
  if (!QFile::exists(path)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
      std::fprintf(stderr, "lyrano-demo-server: %s failed\n", qPrintable(program));
      QFile::remove(path);
      return {};
    }
  }
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Json lotteryInfo(qint64 id, const QString& origin) {
  Json info = Json::object();
  info["id"] = id;
  info["name"] = "夏日周边抽奖";
  info["description"] = "<p>抽取三位读者送出<b>限定周边</b>，开奖后会在本帖公布。</p>";
  info["background"] = QStringLiteral("%1/uploads/article/%2-1.jpg").arg(origin).arg(id).toStdString();
  info["point"] = id % 2 == 0 ? 0 : 20;
  info["participant_count"] = 36 + id % 50;
  info["start_at"] = "2024-05-01 10:00:00";
  info["end_at"] = "2099-12-31 23:59:59";
  Json prizes = Json::array();
  prizes.push_back(
      {{"name", "亚克力立牌"},
       {"count", 1},
       {"image", QStringLiteral("%1/uploads/article/%2-2.jpg").arg(origin).arg(id).toStdString()}});
  prizes.push_back({{"name", "明信片套装"}, {"count", "2"}});
  info["prizes"] = prizes;
  info["is_finished"] = false;
  info["is_published"] = false;
  return info;
}

}  // namespace

std::unique_ptr<FakeReadingSite> serveArticles(FakeServer& site, const QString& cacheDir,
                                               ArticleSources sources) {
  auto reading = std::make_unique<FakeReadingSite>(site);
  const QString origin = site.origin();
  reading->user = [] { return qint64(1024); };  // the demo accepts any account as this one
  reading->post = [sources, origin](qint64 id) -> std::optional<Json> {
    std::optional<Json> record = sources.post ? sources.post(id) : std::nullopt;
    if (!record) return std::nullopt;
    Json post = *record;
    post["content"] = fake_articles::articleBody(id, origin).toStdString();
    post["is_locked"] = id % 7 == 0;
    return post;
  };
  if (sources.isFavorite)
    reading->isFavorite = [sources](qint64, qint64 id) { return sources.isFavorite(id); };
  if (sources.setFavorite)
    reading->setFavorite = [sources](qint64, qint64 id, bool on) { sources.setFavorite(id, on); };
  reading->makeLottery = [origin, sources](qint64 id) -> std::optional<Json> {
    // The download-shaped posts carry a lottery under their own id.
    if (id % 3 != 2 || id % 10 == 0 || !sources.post || !sources.post(id)) return std::nullopt;
    return lotteryInfo(id, origin);
  };

  const QString media = QDir(cacheDir).filePath(QStringLiteral("article-media"));
  site.onPrefix("GET", "/uploads/article/", [media, origin](const RecordedRequest& request) {
    const QString name = request.path.mid(QStringLiteral("/uploads/article/").size());
    if (name == u"qr.png") {
      const QByteArray png =
          made(QDir(media).filePath(QStringLiteral("qr.png")), QStringLiteral("qrencode"),
               {QStringLiteral("-s"), QStringLiteral("8"), QStringLiteral("-m"), QStringLiteral("2"),
                QStringLiteral("-o"), QDir(media).filePath(QStringLiteral("qr.png")),
                origin + QStringLiteral("/archives/1")});
      return png.isEmpty() ? FakeReply::text("no qrencode", 404) : FakeReply::text(png, 200, "image/png");
    }
    if (!name.endsWith(u".jpg")) return FakeReply::text("not found", 404);
    return FakeReply::text(painted(name), 200, "image/jpeg").header("Cache-Control", "max-age=86400");
  });
  site.onPrefix("GET", "/images/stickers/", [](const RecordedRequest& request) {
    const int n = QFileInfo(request.path).baseName().toInt();
    return FakeReply::text(sticker(n), 200, "image/png");
  });
  site.on("GET", "/media/demo-clip.mp4", [media](const RecordedRequest&) {
    const QString path = QDir(media).filePath(QStringLiteral("demo-clip.mp4"));
    const QByteArray clip = made(path, QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-loglevel"),
                                  QStringLiteral("error"),
                                  QStringLiteral("-y"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("testsrc2=duration=6:size=640x360:rate=24"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("sine=frequency=440:duration=6"),
                                  QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"),
                                  QStringLiteral("-pix_fmt"),
                                  QStringLiteral("yuv420p"),
                                  QStringLiteral("-c:a"),
                                  QStringLiteral("aac"),
                                  QStringLiteral("-shortest"),
                                  QStringLiteral("-movflags"),
                                  QStringLiteral("+faststart"),
                                  path});
    return clip.isEmpty() ? FakeReply::text("no ffmpeg", 404) : FakeReply::text(clip, 200, "video/mp4");
  });
  return reading;
}

}  // namespace demo
