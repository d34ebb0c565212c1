// The article player's relay against TLS fakes on loopback that stand for a public media host
// (the test's fence pins "media.example.com" to them): a playlist is handed on with every address
// it names turned into a relay address; segments on the public host come through in ranges; a
// segment over plain http, on a private address, on loopback, and a key on loopback are refused
// without a single connection to where they point; a host the fence refuses is never contacted.
// Then libmpv itself plays an HLS stream made by ffmpeg through the relay, and a loopback http
// server named by that stream's playlist, or by a playlist of another kind, is never reached.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/media/video_player.h"
#include "core/reader/stream_relay.h"
#include "fake_server.h"
#include "test_await.h"
#include "test_ca.h"

namespace {

// A plain http server on loopback that only counts who knocks.
struct Knocks {
  QTcpServer server;
  int count = 0;
  Knocks() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        ++count;
        socket->abort();
        socket->deleteLater();
      }
    });
  }
  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};

struct Got {
  int status = 0;
  QByteArray body;
  QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
  QHash<QByteArray, QByteArray> headers;
};

// What the player would get for a relay address (no proxy: the relay is on loopback).
Got get(const QString& address, const QByteArray& range = {}) {
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request{QUrl(address)};
  if (!range.isEmpty()) request.setRawHeader("Range", range);
  QNetworkReply* reply = manager.get(request);
  QSignalSpy done(reply, &QNetworkReply::finished);
  if (!done.wait(30000)) return {};
  Got got;
  got.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  got.body = reply->readAll();
  for (const auto& [name, value] : reply->rawHeaderPairs()) got.headers.insert(name.toLower(), value);
  reply->deleteLater();
  return got;
}

}  // namespace

class StreamRelayTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeServer> media;  // "media.example.com"
  std::unique_ptr<StreamRelay> relay;
  QStringList fenced;  // hosts the fence was asked about

  QString upstream(const QString& path) const {
    return QStringLiteral("https://media.example.com:%1%2").arg(media->port()).arg(path);
  }

 private Q_SLOTS:
  void init() {
    media = std::make_unique<FakeServer>();
    Deployment deployment;
    deployment.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(deployment);
    fenced.clear();
    // The fence lets the public name through, pinned to the fake; every other host is refused.
    relay = std::make_unique<StreamRelay>(
        [this](QUrl address) -> QCoro::Task<QHostAddress> {
          fenced.append(address.host());
          if (address.host() != QLatin1String("media.example.com") || address.port() != media->port())
            throw ApiFailure(400, QStringLiteral("来源解析到内网地址，无法提取。请使用公开作品链接"));
          co_return QHostAddress::LocalHost;
        },
        QMap<QString, QString>{{"Referer", "https://www.example.com/"},
                               {"User-Agent", "Mozilla/5.0 Lyrano-Article-Video/1"}});
  }
  void cleanup() {
    relay.reset();
    media.reset();
  }

  // Every address a player reads from a playlist, quoted or bare, becomes the relay's.
  void playlistAddressesAreRewritten() {
    const QString text = QStringLiteral(
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://127.0.0.1/key\",IV=0x1\n"
        "#EXT-X-MAP:URI=init.mp4,BYTERANGE=\"1@0\"\n#EXTINF:2,\nseg0.ts\r\n#EXTINF:2,\n"
        "  http://10.1.2.3/seg1.ts\n#EXT-X-ENDLIST\n");
    QStringList seen;
    const QString out = stream_relay::rewritePlaylist(text, QUrl("https://cdn.example.com/live/index.m3u8"),
                                                      [&](const QUrl& address) {
                                                        seen << address.toString();
                                                        return QStringLiteral("R%1").arg(seen.size());
                                                      });
    QCOMPARE(seen, (QStringList{"https://127.0.0.1/key", "https://cdn.example.com/live/init.mp4",
                                "https://cdn.example.com/live/seg0.ts", "http://10.1.2.3/seg1.ts"}));
    QCOMPARE(out,
             QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"R1\",IV=0x1\n"
                            "#EXT-X-MAP:URI=\"R2\",BYTERANGE=\"1@0\"\n#EXTINF:2,\nR3\r\n#EXTINF:2,\nR4\n"
                            "#EXT-X-ENDLIST\n"));
  }

  void onlyFencedPublicHttpsComesThrough() {
    Knocks loopback;
    media->on("GET", "/live/index.m3u8", [&](const RecordedRequest&) {
      FakeReply reply;
      reply.body = QStringLiteral(
                       "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"%1/key\"\n"
                       "#EXTINF:2,\nseg0.ts\n#EXTINF:2,\n%1/seg1.ts\n#EXTINF:2,\nhttps://10.1.2.3/seg2.ts\n"
                       "#EXTINF:2,\nhttps://other.example.org/seg3.ts\n#EXT-X-ENDLIST\n")
                       .arg(loopback.origin())
                       .toUtf8();
      return reply.header("Content-Type", "application/vnd.apple.mpegurl");
    });
    QByteArray segment(5 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < segment.size(); ++i) segment[i] = char(i * 7);
    media->on("GET", "/live/seg0.ts", [&](const RecordedRequest& request) {
      // Ranges as a CDN answers them.
      const QByteArray range = request.header("range");
      const QList<QByteArray> bounds = range.mid(6).split('-');
      const qint64 from = bounds.value(0).toLongLong();
      const qint64 to = std::min<qint64>(
          bounds.value(1).isEmpty() ? segment.size() - 1 : bounds.value(1).toLongLong(), segment.size() - 1);
      FakeReply reply;
      reply.status = 206;
      reply.body = segment.mid(from, to - from + 1);
      return reply.header("Content-Type", "video/mp2t")
          .header("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                                       QByteArray::number(segment.size()));
    });

    const QString address = relay->open(upstream("/live/index.m3u8"));
    QVERIFY(address.startsWith(QLatin1String("http://127.0.0.1:")));
    const Got playlist = get(address);
    QCOMPARE(playlist.status, 200);
    QVERIFY(playlist.body.startsWith("#EXTM3U"));
    QStringList relayed;
    for (const QByteArray& line : playlist.body.split('\n')) {
      if (line.isEmpty()) continue;
      if (!line.startsWith('#')) relayed << QString::fromUtf8(line);
      const qsizetype uri = line.indexOf("URI=\"");
      if (uri >= 0) relayed << QString::fromUtf8(line.mid(uri + 5, line.indexOf('"', uri + 5) - uri - 5));
    }
    QCOMPARE(relayed.size(), 5);
    for (const QString& entry : relayed)
      QVERIFY2(entry.startsWith(address.section('/', 0, 3)), qPrintable(entry));

    // The key (first), then the segments in order.
    QCOMPARE(get(relayed[0]).status, 403);  // plain http on loopback
    const Got whole = get(relayed[1]);
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body.size(), segment.size());
    QVERIFY(whole.body == segment);
    const Got part = get(relayed[1], "bytes=3000000-");
    QCOMPARE(part.status, 206);
    QCOMPARE(part.header("content-range"), "bytes 3000000-" + QByteArray::number(segment.size() - 1) + '/' +
                                               QByteArray::number(segment.size()));
    QVERIFY(part.body == segment.mid(3000000));
    QCOMPARE(get(relayed[2]).status, 403);  // http on loopback
    QCOMPARE(get(relayed[3]).status, 403);  // a private address
    QCOMPARE(get(relayed[4]).status, 403);  // a host the fence refuses
    QCOMPARE(loopback.count, 0);
    // Resolved once per host: the public name was asked about one time, the refused one too.
    QCOMPARE(fenced, (QStringList{"media.example.com", "10.1.2.3", "other.example.org"}));
    // Bodies came in ranges no larger than the relay's.
    for (const RecordedRequest& request : media->requestsTo("/live/seg0.ts"))
      QVERIFY(request.header("range").startsWith("bytes="));
    QCOMPARE(get(address.section('/', 0, 2) + QStringLiteral("/wrongtoken/0/index.m3u8")).status, 404);
  }

  // The player's own fence is the check of source pages: only a public HTTPS address on 443.
  void thePublicFenceRefusesWhatSourcePagesRefuse() {
    AiTransport transport;
    const StreamRelay::Fence fence = StreamRelay::publicFence(&transport);
    for (const char* address : {"http://cdn.example.com/a.ts", "https://127.0.0.1/a.ts",
                                "https://10.1.2.3/a.ts", "https://cdn.example.com:8443/a.ts",
                                "https://u:p@cdn.example.com/a.ts", "https://box.local/a.ts"}) {
      try {
        test::await(fence(QUrl(address)));
        QFAIL(address);
      } catch (const ApiFailure& refused) {
        QCOMPARE(refused.code(), 400);
      }
    }
  }

  void articlePlayersReachNothingButTheRelay() {
    const VideoPlayerSettings settings = VideoPlayerSettings::articleStream();
    for (const char* direct : {"https", "tls", "httpproxy", "file", "udp", "rtp"})
      QVERIFY2(!settings.protocolWhitelist.contains(QLatin1String(direct)), direct);
    QVERIFY(settings.permits(QStringLiteral("http://127.0.0.1:1/x/0/a.m3u8")));
    QVERIFY(!settings.permits(QStringLiteral("https://media.example.com/a.mp4")));
  }

  // libmpv plays a real HLS stream through the relay; the playlist also names a segment on a
  // loopback http server, which the player never reaches.
  void mpvPlaysThroughTheRelay() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int made = QProcess::execute(
        "ffmpeg",
        {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-c:v",
         "mpeg2video", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", dir.filePath("index.m3u8")});
    if (made != 0) QSKIP("ffmpeg could not make the stream");
    QFile index(dir.filePath("index.m3u8"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    Knocks loopback;
    const QByteArray plain = index.readAll();
    // The same stream once more, its segments locked with a key that lives on loopback.
    QByteArray locked = plain;
    locked.replace("#EXTINF",
                   "#EXT-X-KEY:METHOD=AES-128,URI=\"" + loopback.origin().toUtf8() + "/key\"\n#EXTINF");
    const QString folder = dir.path();
    media->onPrefix("GET", "/hls/", [folder, plain, locked](const RecordedRequest& request) {
      FakeReply reply;
      if (request.path.endsWith(QLatin1String(".m3u8"))) {
        reply.body = request.path.contains(QLatin1String("locked")) ? locked : plain;
        return reply.header("Content-Type", "application/vnd.apple.mpegurl");
      }
      QFile file(folder + QLatin1Char('/') + QUrl(request.path).fileName());
      if (!file.open(QIODevice::ReadOnly)) {
        reply.status = 404;
        return reply;
      }
      reply.body = file.readAll();
      return reply.header("Content-Type", "video/mp2t");
    });

    {
      VideoPlayer player(VideoPlayerSettings::articleStream());
      if (player.disposed()) QSKIP("libmpv is not available");
      player.noteOutput(true);  // no surface here: the file starts at once
      QVERIFY(player.open(relay->open(upstream("/hls/index.m3u8")), true));
      // The segments come from the public host, through the relay.
      QTRY_VERIFY_WITH_TIMEOUT(media->requestsTo("/hls/index0.ts").size() > 0, 30000);
      QVERIFY(relay->fetched().contains(upstream("/hls/index0.ts")));
      player.dispose();
    }
    {
      VideoPlayer player(VideoPlayerSettings::articleStream());
      player.noteOutput(true);
      QVERIFY(player.open(relay->open(upstream("/hls/locked.m3u8")), true));
      // The key is asked of the relay, which refuses it; loopback is never reached.
      QTRY_VERIFY_WITH_TIMEOUT(relay->fetched().contains(loopback.origin() + "/key"), 30000);
      player.dispose();
    }
    QCOMPARE(loopback.count, 0);
  }

  // A stream that is a playlist of another kind, or a DASH manifest, names addresses the relay
  // does not rewrite: the player reads none of them, so the loopback server they name is never
  // reached; the player fails instead.
  void otherPlaylistsNameNothingThePlayerOpens_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("pls") << QByteArray("audio/x-scpls")
                         << QByteArray("[playlist]\nFile1=%1/a.ts\nNumberOfEntries=1\nVersion=2\n");
    QTest::newRow("DASH, any type")
        << QByteArray("application/octet-stream")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
               "mediaPresentationDuration=\"PT2S\" minBufferTime=\"PT1S\" "
               "profiles=\"urn:mpeg:dash:profile:isoff-live:2011\"><Period><AdaptationSet "
               "mimeType=\"video/mp4\"><Representation id=\"0\" bandwidth=\"1000\" width=\"160\" "
               "height=\"90\" codecs=\"avc1.4d401e\"><SegmentTemplate timescale=\"1\" duration=\"1\" "
               "initialization=\"%1/init.mp4\" media=\"%1/seg$Number$.m4s\" startNumber=\"1\"/>"
               "</Representation></AdaptationSet></Period></MPD>\n");
  }
  void otherPlaylistsNameNothingThePlayerOpens() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    Knocks loopback;
    const QByteArray named = QString::fromUtf8(body).arg(loopback.origin()).toUtf8();
    media->on("GET", "/other/stream", [type, named](const RecordedRequest&) {
      FakeReply reply;
      reply.body = named;
      return reply.header("Content-Type", type);
    });
    VideoPlayer player(VideoPlayerSettings::articleStream());
    if (player.disposed()) QSKIP("libmpv is not available");
    player.noteOutput(true);
    QVERIFY(player.open(relay->open(upstream("/other/stream")), true));
    QTRY_VERIFY_WITH_TIMEOUT(!player.error().isEmpty() || loopback.count > 0, 30000);
    QCOMPARE(loopback.count, 0);
    QVERIFY(relay->fetched().contains(upstream("/other/stream")));
    player.dispose();
  }
};

QTEST_MAIN(StreamRelayTest)
#include "tst_stream_relay.moc"
