/*
 * Builds the article side of the demo site: it wires the caller's sources into a FakeReadingSite
 * and serves the media that the article bodies show. Post records, lotteries and favourites are
 * asked of the sources when a request needs them, so nothing about a post is stored here. Pictures
 * are drawn anew from a hash of their file name, while the QR code and the clip come from outside
 * programs and are read back from the cache directory. A source left unset falls back to a plain
 * answer or to the FakeReadingSite's own.
 */
#include "demo_articles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "fake_server.h"
#include "fake_site_reading.h"

namespace demo {

namespace {

using Json = nlohmann::ordered_json;

// Four panels of a strip: two round characters talking, a word balloon each, a new pose each.
QImage strip(const QByteArray& hash) {
  // Bytes 0 to 3 of the hash tint the panels and bytes 4 to 11 move the heads, so the hash needs
  // at least 12 bytes; SHA-256 gives 32.
  QImage image(960, 720, QImage::Format_RGB32);
  image.fill(QColor("#fbf8f1"));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor skin("#f3d2b5");
  const QColor hair[] = {QColor("#5b4636"), QColor("#8a6adb")};
  for (int panel = 0; panel < 4; ++panel) {
    // Two columns and two rows with 24 pixels between and around them: the right column starts at
    // 24 + 468 = 492 and ends at 936, the lower row starts at 372 and ends at 696.
    const QRectF frame(24 + (panel % 2) * 468, 24 + (panel / 2) * 348, 444, 324);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsl((quint8(hash[panel]) + panel * 40) % 360, 70, 225));
    painter.drawRect(frame);
    for (int who = 0; who < 2; ++who) {
      // Moves the head by -20 to 19 pixels. A byte of 57 gives 57 % 40 - 20 = -3.
      const double shift = (quint8(hash[4 + panel * 2 + who]) % 40) - 20;
      const QPointF head(frame.left() + 130 + who * 190 + shift, frame.top() + 190);
      painter.setPen(Qt::NoPen);
      painter.setBrush(hair[who]);
      // Hair goes down first as a full circle; the face, drawn over it 10 pixels lower, leaves a
      // rim of hair at the top.
      painter.drawEllipse(head, 52, 52);
      painter.setBrush(skin);
      painter.drawEllipse(head + QPointF(0, 10), 44, 40);
      painter.setBrush(QColor("#3a2e2a"));
      painter.drawEllipse(head + QPointF(-15, 8), 4, 6);
      painter.drawEllipse(head + QPointF(15, 8), 4, 6);
      painter.setBrush(hair[who].lighter(170));
      painter.drawRoundedRect(QRectF(head.x() - 60, frame.bottom() - 70, 120, 70), 30, 30);
      // One of the two speaks in a panel, and they take turns: the left one in panels 0 and 2, the
      // right one in 1 and 3.
      if ((panel + who) % 2 == 0) {
        painter.setPen(QPen(QColor("#3a2e2a"), 3));
        painter.setBrush(Qt::white);
        const QRectF balloon(head.x() - 70, frame.top() + 20, 140, 70);
        painter.drawEllipse(balloon);
        painter.setPen(QPen(QColor("#9a8f88"), 4, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 2; ++line)
          painter.drawLine(QPointF(balloon.left() + 35, balloon.top() + 28 + line * 16),
                           QPointF(balloon.right() - 35 - line * 20, balloon.top() + 28 + line * 16));
      }
    }
    // The outline comes last so that it covers the edges of the bodies, which reach down to the
    // bottom of the frame.
    painter.setPen(QPen(QColor("#3a2e2a"), 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
  }
  return image;
}

// The same name gives the same picture, so these need no cache on disk. Whoever writes the article
// bodies chooses a comic page by putting "-panel-" in the file name.
QByteArray painted(const QString& name) {
  // A landscape of soft bands in colours taken from the name, so that every picture differs; a
  // strip of four panels for a comic's pages.
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
  if (name.contains(QLatin1String("-panel-"))) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    strip(hash).save(&buffer, "JPEG", 88);
    return bytes;
  }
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
  // The disc's centre lies between x = 200 and 455, and its lower edge at y = 200 stays clear of
  // the hills, which begin at 300.
  painter.drawEllipse(QPointF(200 + quint8(hash[9]), 140), 60, 60);
  // Drawn from back to front, each band darker than the one before. Crests vary by less than 60
  // pixels while bands lie 70 apart, so a nearer band never rises above a farther one: band 0
  // peaks within 300 to 359, band 1 within 370 to 429.
  for (int band = 0; band < 3; ++band) {
    painter.setBrush(colour(10 + band * 3).darker(110 + band * 20));
    QPolygonF hills;
    hills << QPointF(0, 540);
    for (int x = 0; x <= 960; x += 80)
      hills << QPointF(x, 300 + band * 70 + (quint8(hash[(x / 80 + band * 5) % 32]) % 60));
    hills << QPointF(960, 540);
    painter.drawPolygon(hills);
  }
  // The painter has to let go of the image before it is encoded.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

// Made once with a real tool and kept in the cache directory; empty when the tool is missing.
QByteArray made(const QString& path, const QString& program, const QStringList& arguments) {
  // An existing file is taken as finished, whatever arguments made it; changed arguments take
  // effect once the old file is gone.
  if (!QFile::exists(path)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started also ends up here, because waitForFinished() then returns
    // false.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
      std::fprintf(stderr, "lyrano-demo-server: %s failed\n", qPrintable(program));
      // A half-written file would pass the exists() test next time and be served as complete.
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
  info["name"] = "冬季读者抽奖";
  info["description"] = "<p>抽取三位读者送出<b>作者签名明信片</b>，开奖后会在本帖公布。</p>";
  info["background"] = QStringLiteral("%1/uploads/article/%2-1.jpg").arg(origin).arg(id).toStdString();
  // Odd ids cost 20 points and even ones are free, so both kinds can be seen: 1004 is free, 1005
  // is not.
  info["point"] = id % 2 == 0 ? 0 : 20;
  info["participant_count"] = 36 + id % 50;
  // Both dates are counted from the moment of the call, which keeps the lottery open however long
  // the demo runs and agrees with the two false flags below. The digits of the time are no format
  // letters and pass through unchanged.
  info["start_at"] =
      QDateTime::currentDateTime().addDays(-3).toString(QStringLiteral("yyyy-MM-dd 10:00:00")).toStdString();
  info["end_at"] =
      QDateTime::currentDateTime().addDays(11).toString(QStringLiteral("yyyy-MM-dd 20:00:00")).toStdString();
  Json prizes = Json::array();
  prizes.push_back(
      {{"name", "签名明信片套装"},
       {"count", 1},
       {"image", QStringLiteral("%1/uploads/article/%2-2.jpg").arg(origin).arg(id).toStdString()}});
  // This count is a string while the one above is a number; a reader of the record has to accept
  // both.
  prizes.push_back({{"name", "角色贴纸"}, {"count", "2"}});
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
  // Without a user source the FakeReadingSite keeps the one it was built with.
  if (sources.user) reading->user = sources.user;
  // The lambdas hold their own copies of `sources`, so they stay usable after this function
  // returns. A post without a body gets an empty one, and comments count as open when no source
  // says otherwise.
  reading->post = [sources](qint64 id) -> std::optional<Json> {
    std::optional<Json> record = sources.post ? sources.post(id) : std::nullopt;
    if (!record) return std::nullopt;
    Json post = *record;
    post["content"] = (sources.body ? sources.body(id).value_or(QString()) : QString()).toStdString();
    post["is_locked"] = sources.commentsClosed && sources.commentsClosed(id);
    return post;
  };
  // The first argument is dropped because the sources are asked by post id alone and answer for
  // the signed-in user.
  if (sources.isFavorite)
    reading->isFavorite = [sources](qint64, qint64 id) { return sources.isFavorite(id); };
  if (sources.setFavorite)
    reading->setFavorite = [sources](qint64, qint64 id, bool on) { sources.setFavorite(id, on); };
  reading->makeLottery = [origin, sources](qint64 id) -> std::optional<Json> {
    // The resource posts carry a lottery under their own id.
    if (!sources.hasLottery || !sources.hasLottery(id)) return std::nullopt;
    return lotteryInfo(id, origin);
  };

  const QString media = QDir(cacheDir).filePath(QStringLiteral("article-media"));
  // The code holds the site's address, whose port changes with every start: made anew each time.
  QFile::remove(QDir(media).filePath(QStringLiteral("qr.png")));
  site.onPrefix("GET", "/uploads/article/", [media, origin](const RecordedRequest& request) {
    const QString name = request.path.mid(QStringLiteral("/uploads/article/").size());
    if (name == u"qr.png") {
      const QByteArray png =
          made(QDir(media).filePath(QStringLiteral("qr.png")), QStringLiteral("qrencode"),
               {QStringLiteral("-s"), QStringLiteral("8"), QStringLiteral("-m"), QStringLiteral("2"),
                QStringLiteral("-o"), QDir(media).filePath(QStringLiteral("qr.png")),
                origin + QStringLiteral("/archives/1004")});
      return png.isEmpty() ? FakeReply::text("no qrencode", 404) : FakeReply::text(png, 200, "image/png");
    }
    // Any name ending in .jpg gets a picture, so bodies may use new names without adding anything
    // here.
    if (!name.endsWith(u".jpg")) return FakeReply::text("not found", 404);
    return FakeReply::text(painted(name), 200, "image/jpeg").header("Cache-Control", "max-age=86400");
  });
  site.on("GET", "/media/demo-clip.mp4", [media](const RecordedRequest&) {
    const QString path = QDir(media).filePath(QStringLiteral("demo-clip.mp4"));
    // Unlike the QR code the clip holds no address, so it is kept between runs. "+faststart" moves
    // the index to the front of the file, which lets a player begin before it has the whole clip.
    const QByteArray clip = made(path, QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-loglevel"),
                                  QStringLiteral("error"),
                                  QStringLiteral("-y"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("gradients=duration=8:size=640x360:rate=24:speed=0.03"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("sine=frequency=330:duration=8"),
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
