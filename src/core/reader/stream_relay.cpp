/*
 * Serves remote HTTPS media to a local player through an HTTP server on the loopback address.
 * `open` starts the server and returns an address made of a random token and an index into the
 * known targets; `serve` handles one GET per connection, finds the target, has its host checked by
 * the fence and fetches it upstream in ranges. Playlists are rewritten so that the addresses they
 * name become targets too, while other media is passed on as the player reads. `serve` and `pin`
 * are coroutines that can outlive the relay or the socket, so after a wait they must check before
 * touching either.
 */
#include "core/reader/stream_relay.h"

#include <engine/wake.h>

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

#include "base/failure.h"
#include "base/regex.h"
#include "core/ai/address_check.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/http_client.h"

namespace stream_relay {

QString rewritePlaylist(const QString& text, const QUrl& base,
                        const std::function<QString(const QUrl&)>& relay) {
  // Quoted as the playlist format writes it, or bare up to the next comma as players also read it.
  static const Regex uriAttribute(QStringLiteral("URI=(?:\"([^\"]*)\"|([^\",]*))"), QStringLiteral("g"));
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    // The carriage return is set aside and put back at the end, so each line keeps its own ending
    // and none gets into an address.
    const bool carriage = line.endsWith(QLatin1Char('\r'));
    QString body = carriage ? line.chopped(1) : line;
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty()) continue;
    if (!trimmed.startsWith(QLatin1Char('#'))) {
      // A line that is neither blank nor begins with "#" is an address. Relative ones resolve
      // against the playlist's own: "seg1.ts" in /v/list.m3u8 becomes /v/seg1.ts before it is
      // handed to `relay`.
      body = relay(base.resolved(QUrl(trimmed)));
    } else {
      QString rewritten;
      qsizetype at = 0;
      // Copies the tag line piece by piece, replacing only the URI values: `at` marks the end of
      // the last match, and the rest is appended after the loop. The result is quoted even where
      // the input was bare, so URI=k.bin,IV=1 keeps its comma outside the value.
      for (const RegexMatch& match : uriAttribute.matchAll(body)) {
        const RegexCapture& value = match.captures[1].matched() ? match.captures[1] : match.captures[2];
        rewritten += QStringView(body).mid(at, match.start() - at);
        rewritten +=
            QStringLiteral("URI=\"") + relay(base.resolved(QUrl(value.text.trimmed()))) + QLatin1Char('"');
        at = match.end();
      }
      rewritten += QStringView(body).mid(at);
      body = rewritten;
    }
    line = carriage ? body + QLatin1Char('\r') : body;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace stream_relay

namespace {

struct Range {
  qint64 start = 0;
  qint64 end = -1;  // inclusive; -1: to the end
  bool asked = false;
};

// "bytes=S-" or "bytes=S-E"; anything else is no range.
Range rangeOf(const QByteArray& value) {
  // Fifteen digits at most keep the numbers well inside qint64. A suffix form such as "bytes=-500"
  // or a list of ranges does not match and is treated as if no range had been asked.
  static const Regex form(QStringLiteral("^\\s*bytes=(\\d{1,15})-(\\d{0,15})\\s*$"));
  const auto match = form.match(QString::fromLatin1(value));
  if (!match) return {};
  Range range;
  range.asked = true;
  range.start = match->captured(1).toLongLong();
  if (!match->captured(2).isEmpty()) range.end = match->captured(2).toLongLong();
  // A reversed range such as 200-100 is dropped as a whole, `asked` included, so the answer is the
  // full body.
  if (range.end >= 0 && range.end < range.start) return {};
  return range;
}

// "bytes a-b/total" of a partial answer; total -1 when unknown.
struct ContentRange {
  qint64 start = -1;
  qint64 end = -1;
  qint64 total = -1;
};
ContentRange contentRangeOf(const QByteArray& value) {
  static const Regex form(QStringLiteral("^\\s*bytes\\s+(\\d{1,15})-(\\d{1,15})/(\\d{1,15}|\\*)\\s*$"));
  const auto match = form.match(QString::fromLatin1(value));
  // The start of -1 returned here can equal no requested position, so a missing or unreadable
  // header fails the callers' comparison by itself.
  if (!match) return {};
  ContentRange range{match->captured(1).toLongLong(), match->captured(2).toLongLong(), -1};
  if (match->captured(3) != QLatin1String("*")) range.total = match->captured(3).toLongLong();
  return range;
}

// `withLength` is false when the body follows later in pieces: counting the empty `body` would
// announce a length of 0. The header "Connection: close" fits the callers, which serve one request
// per connection.
void answer(QTcpSocket* socket, int status, const QByteArray& reason,
            const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body = {},
            bool withLength = true) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  if (withLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head + body);
}

void refuse(QTcpSocket* socket, int status, const QByteArray& reason) {
  answer(socket, status, reason, {{"Content-Type", "text/plain"}}, reason);
  // disconnectFromHost lets the queued reply go out before closing; abort would discard it.
  socket->disconnectFromHost();
}

bool playlistType(const QByteArray& contentType) { return contentType.toLower().contains("mpegurl"); }

bool dashType(const QByteArray& contentType, const QUrl& url) {
  return contentType.toLower().contains("dash+xml") ||
         url.path().endsWith(QLatin1String(".mpd"), Qt::CaseInsensitive);
}

// Recognises a playlist sent under another content type. A leading UTF-8 byte order mark is
// removed first, since it would keep the tag from being found at the start.
bool startsAsPlaylist(const QByteArray& body) {
  QByteArray head = body.left(64);
  if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
  return head.trimmed().startsWith("#EXTM3U");
}

}  // namespace

StreamRelay::StreamRelay(Fence fence, QMap<QString, QString> headers, QObject* parent)
    : QObject(parent), fence(std::move(fence)), upstreamHeaders(std::move(headers)) {
  http::Timeouts limits;
  limits.connect = std::chrono::seconds(15);
  limits.open = std::chrono::seconds(20);
  limits.head = std::chrono::seconds(25);
  limits.chunk = std::chrono::seconds(35);
  client = new http::HttpClient(limits, this);
}

StreamRelay::~StreamRelay() { close(); }

void StreamRelay::close() {
  if (closed) return;
  // Set before anything is shut down, so that a `serve` woken by the steps below finds gone() true
  // and stops. It also makes the later call from the destructor harmless.
  closed = true;
  if (server) server->close();
  client->close();
  // Finds the sockets because `open` made them direct children of the relay.
  for (QTcpSocket* socket : findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
    socket->abort();
    socket->deleteLater();
  }
}

QString StreamRelay::open(const QString& upstream) {
  if (closed) return {};
  if (!server) {
    server = new QTcpServer(this);
    // Port 0 lets the system pick a free one, which relayAddress reads back from the server. An
    // empty string tells the caller that listening failed.
    if (!server->listen(QHostAddress::LocalHost, 0)) return {};
    const quint64 high = QRandomGenerator::system()->generate64();
    const quint64 low = QRandomGenerator::system()->generate64();
    // Each half is padded to 16 hex digits, so the token has 32 whatever leading zeros the numbers
    // have.
    token = QString::number(high, 16).rightJustified(16, u'0') +
            QString::number(low, 16).rightJustified(16, u'0');
    connect(server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server->nextPendingConnection()) {
        // A pending connection belongs to the server at first; the new parent lets close() find
        // the socket and ties its life to the relay.
        socket->setParent(this);
        zone::detach(serve(QPointer<QTcpSocket>(socket)));
      }
    });
  }
  return relayAddress(QUrl(upstream));
}

QString StreamRelay::relayAddress(const QUrl& upstream) {
  const QString address = upstream.toString(QUrl::FullyEncoded);
  // An address seen before keeps its index, so a live playlist that is loaded again adds targets
  // only for its new segments.
  int index = targetIndex.value(address, -1);
  if (index < 0) {
    index = int(targets.size());
    targets.append(address);
    targetIndex.insert(address, index);
  }
  // The upstream file name stays at the end, for what the player reads from an address's ending.
  QString name = QString::fromLatin1(QUrl::toPercentEncoding(upstream.fileName()));
  if (name.isEmpty()) name = QStringLiteral("stream");
  // The name must be filled in last: a percent-encoded one such as a%20b contains "%20", which a
  // later arg() would take for a place marker. `serve` does not read the name, only the token and
  // the index.
  return QStringLiteral("http://127.0.0.1:%1/%2/%3/%4")
      .arg(server->serverPort())
      .arg(token)
      .arg(index)
      .arg(name);
}

// The fence answers with the address to connect to, or throws to refuse. A null address means no
// pinning: `serve` then leaves connectTo unset. The transport is held weakly, so a request that
// comes after its end fails as cancelled.
StreamRelay::Fence StreamRelay::publicFence(QPointer<AiTransport> transport) {
  return [transport](QUrl address) -> QCoro::Task<QHostAddress> {
    // A media origin the deployment names is reached by its name, over TLS against the
    // deployment's roots; every other address passes the public checks and is pinned.
    if (deployment::current().trustsMedia(address.toString(QUrl::FullyEncoded))) co_return QHostAddress();
    const QUrl checked(ai::aiSourceUrl(address.toString(QUrl::FullyEncoded)));
    if (!transport) throw ApiFailure(499, QStringLiteral("已取消"));
    co_return co_await transport->checkSourceHost(checked.host());
  };
}

QCoro::Task<QHostAddress> StreamRelay::pin(QUrl address) {
  // One check serves a host and port for the relay's life, so the segments of a stream do not each
  // repeat it. A check that throws stores nothing, and the next request tries again.
  const QString key = address.host().toLower() + QLatin1Char(':') + QString::number(address.port(443));
  if (const auto found = pins.constFind(key); found != pins.constEnd()) co_return *found;
  QPointer<StreamRelay> self(this);
  // Copied into the coroutine because the relay, and its `fence` with it, may be destroyed while
  // the check is still running.
  Fence check = fence;
  const QHostAddress pinned = co_await check(address);
  if (!self) throw NetworkError("relay closed");
  self->pins.insert(key, pinned);
  co_return pinned;
}

QCoro::Task<> StreamRelay::serve(QPointer<QTcpSocket> socket) {
  QPointer<StreamRelay> self(this);
  auto wake = std::make_shared<engine::Wake>();
  const std::weak_ptr<engine::Wake> weak = wake;
  // Holds the wake weakly, so the connections below do not keep it alive. With the wake as their
  // context they end when `serve` returns and drops it.
  const auto poke = [weak] {
    if (auto w = weak.lock()) w->notify();
  };
  connect(socket, &QTcpSocket::readyRead, wake.get(), poke);
  connect(socket, &QTcpSocket::bytesWritten, wake.get(), poke);
  connect(socket, &QTcpSocket::disconnected, wake.get(), poke);
  connect(socket, &QObject::destroyed, wake.get(), poke);
  // The order matters: the socket and relay pointers are tested before anything is read through
  // them. It has to be asked again after each wait, as either may have vanished meanwhile.
  const auto gone = [&] {
    return !socket || !self || self->closed || socket->state() != QAbstractSocket::ConnectedState;
  };

  // The request's head.
  QByteArray head;
  // The head may arrive in several pieces, so it is gathered until the blank line. A client that
  // sends more than 16384 bytes without one is cut off.
  while (true) {
    if (gone()) co_return;
    head += socket->readAll();
    if (head.contains("\r\n\r\n")) break;
    if (head.size() > 16384) {
      socket->abort();
      co_return;
    }
    co_await *wake;
  }
  const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
  const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
  Range range;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "range") range = rangeOf(line.mid(colon + 1));
  }
  const QList<QByteArray> parts = request.value(1).split('/');  // "", token, index, name
  bool known = false;
  const int index = parts.value(2).toInt(&known);
  // Wrong method, token and index all get the same 404. The index is checked against the list
  // here, before it is used to read from it.
  if (request.value(0) != "GET" || parts.size() < 3 || QString::fromLatin1(parts.value(1)) != token ||
      !known || index < 0 || index >= targets.size()) {
    refuse(socket, 404, "Not Found");
    co_return;
  }
  // A copy, not a reference: other requests may append to `targets` while this one waits.
  const QString upstream = targets[index];
  asked.append(upstream);

  // Only a public HTTPS address on a host the fence let through, at the address it checked.
  QHostAddress pinned;
  QUrl url;
  try {
    url = QUrl(upstream, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
      throw ApiFailure(400, QStringLiteral("请使用公开HTTPS作品链接"));
    auto checking = pin(url);
    pinned = co_await std::move(checking);
  } catch (...) {
    zone::record(std::current_exception(), QStringLiteral("article-video-relay"));
    if (!gone()) refuse(socket, 403, "Forbidden");
    co_return;
  }
  if (gone()) co_return;

  // One range of the body from `from` to `to` (inclusive; -1: as far as one range goes).
  const auto fetch = [this, url, pinned](qint64 from, qint64 to) -> QCoro::Task<http::Response> {
    http::Request upstreamRequest;
    upstreamRequest.url = url;
    // Connects to the address the fence checked instead of looking the name up again, which could
    // give a different one.
    if (!pinned.isNull()) upstreamRequest.connectTo = pinned;
    for (auto it = upstreamHeaders.cbegin(); it != upstreamHeaders.cend(); ++it)
      upstreamRequest.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    // Asks for chunkBytes at most, also when the player wants everything: if that were 1000, an
    // open range from 0 would ask for bytes 0-999.
    const qint64 last = to >= 0 ? std::min(to, from + chunkBytes - 1) : from + chunkBytes - 1;
    upstreamRequest.headers.append(
        {"Range", "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(last)});
    // A server that ignores ranges answers the whole body: a stream is at most this large then.
    co_return co_await client->fetch(std::move(upstreamRequest), 16 * chunkBytes);
  };

  try {
    http::Response first = co_await fetch(range.start, range.end);
    if (gone()) co_return;
    const QByteArray type = first.header("content-type");
    if (first.status == 416) {
      refuse(socket, 416, "Range Not Satisfiable");
      co_return;
    }
    if (first.status != 200 && first.status != 206) {
      refuse(socket, 502, "Bad Gateway");
      co_return;
    }
    // rewritePlaylist does not handle DASH manifests, so the addresses inside one would lead the
    // player past the relay.
    if (dashType(type, url)) {
      refuse(socket, 502, "Bad Gateway");
      co_return;
    }
    const ContentRange got =
        first.status == 206 ? contentRangeOf(first.header("content-range")) : ContentRange{};
    // The bytes would otherwise be passed on under the wrong position. A 206 without a readable
    // Content-Range ends here too.
    if (first.status == 206 && got.start != range.start) {
      refuse(socket, 502, "Bad Gateway");
      co_return;
    }
    const qint64 total = first.status == 200 ? first.body.size() : got.total;

    // A playlist is fetched whole and handed on with every address it names through the relay.
    if (playlistType(type) || (range.start == 0 && startsAsPlaylist(first.body))) {
      // Rewriting needs the complete text, so the first answer must start at 0, have a known total
      // within playlistBytes and contain all of it.
      if (range.start != 0 || total < 0 || total > playlistBytes || first.body.size() < total) {
        refuse(socket, 502, "Bad Gateway");
        co_return;
      }
      const QString rewritten = stream_relay::rewritePlaylist(
          QString::fromUtf8(first.body), url, [this](const QUrl& address) { return relayAddress(address); });
      // Rewriting changes the length, so the player gets a full 200 with the new size, even if it
      // asked for a range.
      answer(socket, 200, "OK", {{"Content-Type", "application/vnd.apple.mpegurl"}}, rewritten.toUtf8());
      socket->disconnectFromHost();
      co_return;
    }

    // Media: the asked part, range by range while the player reads.
    const QList<QPair<QByteArray, QByteArray>> kind = {
        {"Content-Type", type.isEmpty() ? QByteArray("application/octet-stream") : type},
        {"Accept-Ranges", "bytes"}};
    // The server ignored the range and sent everything, so the part is cut out here: 100-199 of
    // 1000 bytes gives 100 bytes and "bytes 100-199/1000".
    if (first.status == 200) {
      const QByteArray whole = first.body;
      const qint64 to = range.end >= 0 ? std::min<qint64>(range.end, whole.size() - 1) : whole.size() - 1;
      if (range.start >= whole.size()) {
        refuse(socket, 416, "Range Not Satisfiable");
        co_return;
      }
      const QByteArray part = whole.mid(range.start, to - range.start + 1);
      auto headers = kind;
      if (range.asked)
        headers.append({"Content-Range", "bytes " + QByteArray::number(range.start) + '-' +
                                             QByteArray::number(to) + '/' +
                                             QByteArray::number(whole.size())});
      answer(socket, range.asked ? 206 : 200, range.asked ? "Partial Content" : "OK", headers, part);
      socket->disconnectFromHost();
      co_return;
    }
    // The last byte to send. With a total of 1000, both "0-" and "900-2000" end at 999. With an
    // unknown total the asked end is taken as it is, and an open range gives -1, meaning until
    // upstream has no more.
    const qint64 end = range.end >= 0 ? (total >= 0 ? std::min(range.end, total - 1) : range.end)
                                      : (total >= 0 ? total - 1 : -1);
    auto headers = kind;
    // Without a known end no length is announced, and the closing connection marks the end of the
    // body.
    if (end >= 0) headers.append({"Content-Length", QByteArray::number(end - range.start + 1)});
    if (range.asked && total >= 0)
      headers.append({"Content-Range", "bytes " + QByteArray::number(range.start) + '-' +
                                           QByteArray::number(end) + '/' + QByteArray::number(total)});
    answer(socket, range.asked ? 206 : 200, range.asked ? "Partial Content" : "OK", headers, {}, false);
    socket->write(first.body);
    qint64 next = range.start + first.body.size();
    // Were chunkBytes 1000, a request for 0-2499 would fetch 0-999, 1000-1999 and 2000-2499, after
    // which `next` is 2500 and the loop ends. The inner loop holds back the next fetch while more
    // than backlogBytes are unsent, so a slow player does not fill memory; bytesWritten wakes it.
    while (end < 0 || next <= end) {
      while (!gone() && socket->bytesToWrite() > backlogBytes) co_await *wake;
      if (gone()) co_return;
      http::Response more = co_await fetch(next, end);
      if (gone()) co_return;
      const ContentRange piece = contentRangeOf(more.header("content-range"));
      // A piece that does not continue exactly at `next` would corrupt the stream, so sending
      // stops there. This is also how a body of unknown length ends, when upstream has nothing
      // further to give.
      if (more.status != 206 || piece.start != next || more.body.isEmpty()) break;
      socket->write(more.body);
      next += more.body.size();
    }
    socket->disconnectFromHost();
  } catch (...) {
    zone::record(std::current_exception(), QStringLiteral("article-video-relay"));
    // The response head may already be out, so no error status can follow; the abort shows the
    // player that the body is cut short.
    if (!gone()) socket->abort();
  }
}
