#pragma once
// The HTTP transport of the AI features and of the public web reads that feed them: the service's
// built-in AI endpoints, a user-configured chat-completion endpoint, public source pages behind
// address checks, and article video resolution. Each owner makes its own and closes it when done.
#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "base/json.h"
#include "core/ai/address_check.h"
#include "core/ai/ai_draft.h"
#include "core/ai/video_resolution.h"
#include "core/reader/video_source.h"

namespace http {
class HttpClient;
struct Request;
struct Response;
}  // namespace http

namespace ai {
// The chat-completion address of a user-entered AI address; ApiFailure 400 otherwise.
QString aiEndpoint(const QString& text);
}  // namespace ai

class AiTransport : public QObject {
  Q_OBJECT
 public:
  using Lookup = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;

  // Every clock of the transport; tests shorten them.
  struct Limits {
    std::chrono::milliseconds connect{std::chrono::seconds(15)};
    std::chrono::milliseconds open{std::chrono::seconds(20)};
    std::chrono::milliseconds pageHead{std::chrono::seconds(25)};  // source pages and video
    std::chrono::milliseconds chunk{std::chrono::seconds(35)};
    std::chrono::milliseconds lookup{std::chrono::seconds(10)};
    std::chrono::seconds confirmation{60};
  };

  struct JsonOptions {
    QByteArray accept = "application/json";
    std::optional<Json> body;
    bool builtin = false;
    qint64 max = 4194304;
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    QString token;
  };

  explicit AiTransport(QObject* parent = nullptr);
  ~AiTransport() override;

  // Aborts every request in flight; the transport refuses new work from then on.
  void close();
  bool closed() const { return isClosed; }

  // The decoded object of a successful JSON answer (GET without a body, POST with one).
  QCoro::Task<Json> json(QUrl uri, JsonOptions options);
  QCoro::Task<Json> json(QUrl uri);
  // A whole translation job against the user's endpoint, batch by batch.
  QCoro::Task<AiDraft> custom(QString address, QString key, QString model, Json request);

  // The SourceMaterial of a user-named public page.
  QCoro::Task<Json> source(QString url);
  // Completes with the address to connect to when the host may be contacted, else fails.
  QCoro::Task<QHostAddress> checkSourceHost(QString host);
  // Whether a public DNS-over-HTTPS resolver reports public addresses for the host.
  QCoro::Task<bool> confirmProxyDns(QString host);

  // The playable addresses of an article video and the headers of its stream requests.
  QCoro::Task<ArticleVideoSource> resolveVideo(QString url, QString referer);
  QCoro::Task<ArticleVideoSource> bilibiliVideo(BilibiliVideoRef reference);
  QCoro::Task<Json> videoJson(QUrl address);

  // Host name → local time until which a DNS-over-HTTPS confirmation holds.
  QHash<QString, QDateTime> proxyConfirmations;

  // Injection points (tests): the DNS lookup, which resolved addresses count as public, clocks.
  void setLookup(Lookup lookup);
  void setAddressPolicy(ai::AddressPolicy policy);
  void setLimits(Limits limits);
  const Limits& limits() const { return clocks; }

 Q_SIGNALS:
  // A translation job's batches answered so far, of all (0 of all when it starts).
  void batchProgress(int done, int total);

 private:
  // One request on the client, refused with 499 once the transport is closed.
  QCoro::Task<http::Response> send(http::Request request, qint64 maxBody);
  // GET of a checked public page pinned to the address its host check gave.
  QCoro::Task<http::Response> fetchPublic(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                          qint64 maxBody);
  [[noreturn]] void cancelled() const;
  // A stream address for the player: a public HTTPS address whose host resolves to public
  // addresses only (the check of source pages), else the check's failure.
  QCoro::Task<QString> publicStream(QString address);
  // The lookup, given up after the lookup limit.
  QCoro::Task<QList<QHostAddress>> resolveHost(QString host);

  http::HttpClient* client;
  Lookup lookup;
  ai::AddressPolicy addressPolicy;
  Limits clocks;
  bool isClosed = false;
};
