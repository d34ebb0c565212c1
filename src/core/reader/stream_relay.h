#pragma once
// The one door of an article player to the network. The player gets an address on loopback and
// opens nothing else; the relay fetches every upstream piece itself, and only from a public HTTPS
// address whose host the fence let through (resolved once per host and pinned to that address):
// the stream, and every variant, segment, initialisation section and key a playlist names, which
// it rewrites to relay addresses before the player sees it. Redirects are not followed, a
// playlist larger than 2 MiB and DASH manifests are refused, and bodies are fetched in ranges of
// at most 2 MiB while the player reads, so memory stays bounded whatever the stream's length.
#include <qcoro/qcorotask.h>

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class AiTransport;
class QTcpServer;
class QTcpSocket;

namespace http {
class HttpClient;
}

namespace stream_relay {

// A playlist's lines with every address (a line that is no tag, a URI="…" attribute of a tag)
// resolved against `base` and passed through `relay`; everything else as it stood.
QString rewritePlaylist(const QString& text, const QUrl& base,
                        const std::function<QString(const QUrl&)>& relay);

}  // namespace stream_relay

class StreamRelay : public QObject {
  Q_OBJECT
 public:
  // Completes with the address to connect to for an upstream address, or fails when it may not
  // be contacted; a null address connects by the host's name (an origin the deployment itself
  // vouches for). The article player's is `publicFence`: the address and host checks of source
  // pages. The relay asks once per host and port, and itself takes only https without user
  // information.
  using Fence = std::function<QCoro::Task<QHostAddress>(QUrl address)>;
  static Fence publicFence(QPointer<AiTransport> transport);

  static constexpr qint64 chunkBytes = 2 * 1024 * 1024;
  static constexpr qint64 playlistBytes = 2 * 1024 * 1024;
  // The most a player's connection has waiting to be written before the next range is fetched.
  static constexpr qint64 backlogBytes = 4 * 1024 * 1024;

  // `headers` go with every upstream request (the stream's Referer and User-Agent).
  StreamRelay(Fence fence, QMap<QString, QString> headers, QObject* parent = nullptr);
  ~StreamRelay() override;

  // The loopback address the player opens for `upstream`; empty when the relay cannot listen.
  QString open(const QString& upstream);
  // Ends every connection and upstream request; the relay answers nothing from then on.
  void close();

  // The upstream addresses asked for, in order (tests).
  const QStringList& fetched() const { return asked; }

 private:
  QString relayAddress(const QUrl& upstream);
  QCoro::Task<> serve(QPointer<QTcpSocket> socket);
  QCoro::Task<QHostAddress> pin(QUrl address);

  Fence fence;
  QMap<QString, QString> upstreamHeaders;
  QTcpServer* server = nullptr;
  http::HttpClient* client = nullptr;
  QString token;
  QStringList targets;              // relay index → upstream address
  QHash<QString, int> targetIndex;  // upstream address → relay index
  QHash<QString, QHostAddress> pins;
  QStringList asked;
  bool closed = false;
};
