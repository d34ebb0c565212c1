/*
 * Sends the AI requests and resolves host names under a time limit. json builds a request from its
 * options, passes it through send to the HTTP client and turns the answer into a JSON object or an
 * ApiFailure; custom calls json once per translation batch and joins the results into a draft.
 * Host lookups run beside a timer, and whichever finishes first wakes the waiting coroutine
 * through a shared Rendezvous. close sets isClosed, after which json and send refuse with 499. The
 * transport can be destroyed while a coroutine waits, so a QPointer is tested before members are
 * used again.
 */
#include "core/ai/ai_transport.h"

#include <QHostInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "base/failure.h"
#include "base/json.h"
#include "base/outside_json.h"
#include "core/ai/ai_services.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/http_client.h"
#include "core/translation/translation.h"

namespace ai {

QString aiEndpoint(const QString& text) {
  const auto refuse = [] {
    return ApiFailure(400, QStringLiteral("API地址须为不含账号、查询参数的HTTPS地址"));
  };
  // StrictMode makes a malformed address invalid instead of repairing it, so it is refused below.
  QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.scheme().toLower() != QLatin1String("https") ||
      url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
    throw refuse();
  QString path = url.path(QUrl::FullyEncoded);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (!path.endsWith(QLatin1String("/chat/completions")))
    path += path.isEmpty() ? QLatin1String("/v1/chat/completions") : QLatin1String("/chat/completions");
  // The path was read in encoded form. TolerantMode keeps its percent sequences, where DecodedMode
  // would encode each "%" a second time.
  url.setPath(path, QUrl::TolerantMode);
  return url.toString(QUrl::FullyEncoded);
}

}  // namespace ai

namespace {

// Wakes one waiting coroutine from the event loop, never inside the signal that finished its work.
struct Rendezvous {
  std::coroutine_handle<> waiting;
  bool done = false;
  bool timedOut = false;
  QList<QHostAddress> addresses;
  std::exception_ptr error;
  QObject* context = nullptr;
  // done is set before the wake-up is queued, so a coroutine that awaits in between does not
  // suspend at all; the queued call then finds no handle and does nothing.
  void finish() {
    done = true;
    QMetaObject::invokeMethod(
        context,
        [this] {
          // Taking the handle out before resuming it means a second queued call cannot resume the
          // same coroutine again.
          if (auto handle = std::exchange(waiting, {})) handle.resume();
        },
        Qt::QueuedConnection);
  }
  auto operator co_await() {
    struct Awaiter {
      Rendezvous& r;
      bool await_ready() const noexcept { return r.done; }
      void await_suspend(std::coroutine_handle<> handle) noexcept { r.waiting = handle; }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }
};

// The system's DNS lookup; an unknown name gives no address.
QCoro::Task<QList<QHostAddress>> systemLookup(QString host) {
  auto state = std::make_shared<Rendezvous>();
  auto context = std::make_unique<QObject>();  // gone with this frame: no late callback
  state->context = context.get();
  QHostInfo::lookupHost(host, context.get(), [state](const QHostInfo& info) {
    // On an error the list stays empty, which checkSourceHost reports as an unavailable domain.
    if (info.error() == QHostInfo::NoError) state->addresses = info.addresses();
    state->finish();
  });
  co_await *state;
  co_return state->addresses;
}

QCoro::Task<> runLookup(AiTransport::Lookup lookup, QString host, std::shared_ptr<Rendezvous> state) {
  try {
    QList<QHostAddress> addresses = co_await lookup(host);
    // After a timeout the waiting frame and its context object are gone. Leaving here keeps finish
    // from using the dead context; the state itself is still held by the shared pointer.
    if (state->done) co_return;
    state->addresses = std::move(addresses);
  } catch (...) {
    if (state->done) co_return;
    state->error = std::current_exception();
  }
  state->finish();
}

// Any lookup, given up after `limit` (TimeoutError); a late answer is dropped.
QCoro::Task<QList<QHostAddress>> timedLookup(AiTransport::Lookup lookup, QString host,
                                             std::chrono::milliseconds limit) {
  auto state = std::make_shared<Rendezvous>();
  // Declared after state and so destroyed before it: a wake-up still in the queue holds a bare
  // pointer to the Rendezvous and is dropped along with its context.
  auto context = std::make_unique<QObject>();
  state->context = context.get();
  QTimer clock;
  clock.setSingleShot(true);
  QObject::connect(&clock, &QTimer::timeout, context.get(), [state] {
    if (state->done) return;
    state->timedOut = true;
    state->finish();
  });
  clock.start(limit);
  // The lookup may finish before this call returns. That is fine, as the await below then sees
  // done and goes straight on.
  zone::detach(runLookup(std::move(lookup), std::move(host), state));  // answers through state
  co_await *state;
  if (state->timedOut) throw TimeoutError("DNS lookup timeout");
  if (state->error) std::rethrow_exception(state->error);
  co_return state->addresses;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  const auto port = [](const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
  };
  return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
         port(a) == port(b);
}

// The Stateless flag also makes a sequence cut off at the end of the bytes count as an error, so a
// truncated answer is noticed.
QString utf8Strict(const QByteArray& bytes, bool* ok) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  *ok = !decoder.hasError();
  return text;
}

}  // namespace

AiTransport::AiTransport(QObject* parent)
    : QObject(parent), addressPolicy([](const QHostAddress& a) { return ai::publicAddress(a); }) {
  // The client gets the default limits as they stand at construction. A later setLimits reaches
  // requests through the timeouts json and fetchPublic set on each of them.
  http::Timeouts timeouts;
  timeouts.connect = clocks.connect;
  timeouts.open = clocks.open;
  client = new http::HttpClient(timeouts, this);
  lookup = [](QString host) { return systemLookup(std::move(host)); };
}

AiTransport::~AiTransport() { close(); }

void AiTransport::close() {
  // Set before the client aborts its requests, so code woken by the abort can tell closing from an
  // ordinary failure, as confirmProxyDns and source do.
  isClosed = true;
  client->close();
}

void AiTransport::setLookup(Lookup replacement) { lookup = std::move(replacement); }
void AiTransport::setAddressPolicy(ai::AddressPolicy policy) { addressPolicy = std::move(policy); }
void AiTransport::setLimits(Limits replacement) { clocks = replacement; }

QCoro::Task<QList<QHostAddress>> AiTransport::resolveHost(QString host) {
  // The lookup function is copied into the task, so a setLookup during the wait affects later
  // lookups, not this one.
  return timedLookup(lookup, std::move(host), clocks.lookup);
}

void AiTransport::cancelled() const { throw ApiFailure(499, QStringLiteral("已取消")); }

QCoro::Task<http::Response> AiTransport::send(http::Request request, qint64 maxBody) {
  if (isClosed) cancelled();
  http::HttpClient* c = client;
  // Watches the client, which is a child of this transport: if it is gone after the await, the
  // result is given up with 499.
  QPointer<http::HttpClient> alive(c);
  http::Response response = co_await c->fetch(std::move(request), maxBody);
  if (!alive) throw ApiFailure(499, QStringLiteral("已取消"));
  co_return response;
}

QCoro::Task<Json> AiTransport::json(QUrl uri) { return json(std::move(uri), JsonOptions()); }

QCoro::Task<Json> AiTransport::json(QUrl uri, JsonOptions options) {
  if (isClosed) cancelled();
  http::Request request;
  request.method = options.body ? "POST" : "GET";
  request.url = uri;
  http::setHeader(request.headers, "Accept", options.accept);
  http::setHeader(request.headers, "User-Agent", "Lyrano-AI/1");
  // An empty token sends no Authorization header at all, as with a local endpoint that needs no
  // key.
  if (!options.token.isEmpty())
    http::setHeader(request.headers, "Authorization", "Bearer " + options.token.toUtf8());
  if (options.body) {
    http::setHeader(request.headers, "Content-Type", "application/json; charset=utf-8");
    request.body =
        QByteArray::fromStdString(options.body->dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  http::Timeouts timeouts;
  timeouts.connect = clocks.connect;
  timeouts.open = clocks.open;
  // The wait for the answer's head comes from the options, 120 seconds by default, because a model
  // may think long before it replies; the other three limits are the transport's own.
  timeouts.head = options.timeout;
  timeouts.chunk = clocks.chunk;
  request.timeouts = timeouts;

  const http::Response response = co_await send(std::move(request), options.max);
  const int status = response.status;
  if (status < 300) {
    bool ok = false;
    // Malformed UTF-8 is treated like text that is not JSON and ends in the same 502.
    const QString text = utf8Strict(response.body, &ok);
    const Json decoded = ok ? api::decode(text.toStdString()) : Json(Json::value_t::discarded);
    if (decoded.is_discarded()) throw ApiFailure(502, QStringLiteral("服务没有返回JSON，请检查接口地址"));
    co_return api::object(decoded);
  }
  // The server's own error text is passed on just for a built-in call whose address shares the
  // configured service's origin. Other failures, redirects such as 302 included, get the general
  // message below with their status.
  if (options.builtin && status >= 400 && sameOrigin(uri, QUrl(deployment::current().serviceOrigin))) {
    QString message;
    // A larger error body is not parsed, and the stock message is used.
    if (response.body.size() <= 16384) {
      const Json decoded = api::decode(response.body);
      if (decoded.is_object() && decoded.contains("error") && !decoded["error"].is_null())
        message = api::text(decoded["error"]);
    }
    if (message.isEmpty()) message = QStringLiteral("内置AI暂时不可用");
    throw ApiFailure(status, message);
  }
  throw ApiFailure(status, QStringLiteral("服务返回 ") + QString::number(status) +
                               QStringLiteral("，请检查地址、权限、额度及模型（不自动跟随跳转）"));
}

// Plans the job once, then sends its batches one after another, each as two messages: the fixed
// instructions and the batch under "segments". The translations gather in one map and assemble
// runs after the last batch, so a failure in one batch fails the whole job.
QCoro::Task<AiDraft> AiTransport::custom(QString address, QString key, QString model, Json request) {
  const QString modelName = model.trimmed();
  if (modelName.isEmpty()) throw ApiFailure(400, QStringLiteral("请填写模型名称"));
  const Json input = api::object(request);
  Json sources = translation::workingSources(input);
  const ai::TranslationJob job = ai::services().plan(sources);
  const QString& instructions = translation::translatorInstruction();
  QPointer<AiTransport> self(this);
  QMap<QString, QString> translations;
  qint64 total = 0;
  const int batchCount = int(job.batches.size());
  int done = 0;
  Q_EMIT batchProgress(0, batchCount);
  for (const Json& batch : job.batches) {
    const QString endpoint = ai::aiEndpoint(address);
    Json segments = Json::object();
    segments["segments"] = batch;
    Json system = Json::object();
    system["role"] = "system";
    system["content"] = instructions.toStdString();
    Json user = Json::object();
    user["role"] = "user";
    user["content"] = segments.dump(-1, ' ', false, Json::error_handler_t::replace);
    Json messages = Json::array();
    messages.push_back(std::move(system));
    messages.push_back(std::move(user));
    Json body = Json::object();
    body["model"] = modelName.toStdString();
    body["stream"] = false;
    body["messages"] = std::move(messages);
    JsonOptions options;
    options.body = std::move(body);
    options.token = key.trimmed();
    const Json answer = co_await json(QUrl(endpoint), std::move(options));
    // The transport may have been destroyed during the request, and the signal below needs it.
    if (!self) throw ApiFailure(499, QStringLiteral("已取消"));
    const Json choices = api::rows(answer.value("choices", Json()));
    if (choices.empty()) throw ApiFailure(502, QStringLiteral("接口没有返回翻译结果"));
    const Json message = api::object(choices[0].value("message", Json()));
    const QMap<QString, QString> parsed =
        ai::services().parseTranslations(message.value("content", Json()), batch);
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
      // A key answered again in a later batch replaces the earlier text, so the old length comes
      // off first: 10 units and then 7 for the same key leave 7 in total, not 17.
      if (translations.contains(it.key())) total -= translations.value(it.key()).size();
      translations.insert(it.key(), it.value());
      total += it.value().size();
    }
    // Counted in UTF-16 units after each batch, so an oversized job stops before its next request;
    // exactly 900000 still passes.
    if (total > 900000) throw ApiFailure(413, QStringLiteral("译文超出编辑器容量，原文已保留"));
    Q_EMIT batchProgress(++done, batchCount);
  }
  const Json draft =
      ai::services().assemble(job, sources, api::text(input.value("type", Json())), translations);
  co_return AiDraft::parse(draft);
}
