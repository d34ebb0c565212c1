/*
 * Formats server traffic as single log lines. Requests and WebSocket handshakes go through
 * requestLine(), text frames straight to bodyText(), and write() adds the time and server name.
 * Masking works on the parsed structure, so it has to come before the text is shortened.
 */
#include "demo_request_log.h"

#include <QDateTime>
#include <QUrlQuery>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include "fake_server.h"

namespace demo {

namespace {

using Json = nlohmann::ordered_json;

// Counted in QString characters after masking and newline escaping, not in bytes received.
constexpr int bodyLimit = 800;

// Names whose values are secrets: passwords, tokens, keys, codes of a second factor.
bool secret(const QString& name) {
  // Matches any part of the name in any case, so "Access_Token" is masked and so is "max_tokens".
  const QString key = name.toLower();
  for (const char* word :
       {"password", "token", "secret", "api_key", "apikey", "authorization", "cookie", "otp"})
    if (key.contains(QLatin1String(word))) return true;
  return false;
}

// Copies the value recursively. A secret key hides its whole value, even an object or array, but
// null stays visible to show that nothing was sent.
Json masked(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, inner] : value.items())
      out[key] = secret(QString::fromStdString(key)) && !inner.is_null() ? Json("***") : masked(inner);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& inner : value) out.push_back(masked(inner));
    return out;
  }
  return value;
}

// Serves both URL queries and form bodies. Names are decoded before the comparison, and the result
// is for reading, not for sending again.
QString maskedQuery(const QString& raw) {
  QUrlQuery query(raw);
  QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
  for (auto& [name, value] : items)
    if (secret(name)) value = QStringLiteral("***");
  QUrlQuery out;
  out.setQueryItems(items);
  return out.toString(QUrl::FullyDecoded);
}

QString shortened(QString text) {
  // Keeps the entry on one line: line feeds become a visible \n and carriage returns are dropped.
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QString());
  // The right side is evaluated before the assignment, so the note gives the full length: 1000
  // characters show as 800 plus a total of 1000.
  if (text.size() > bodyLimit) text = text.left(bodyLimit) + QStringLiteral("…（共 %1 字）").arg(text.size());
  return text;
}

QString bodyText(const QByteArray& contentType, const QByteArray& body) {
  if (body.isEmpty()) return {};
  const QByteArray type = contentType.toLower();
  if (type.startsWith("multipart/")) return QStringLiteral("[multipart, %1 bytes]").arg(body.size());
  if (type.startsWith("application/x-www-form-urlencoded"))
    return shortened(maskedQuery(QString::fromUtf8(body)));
  // Tried whatever the declared type. With exceptions off, bad input gives a discarded value and
  // falls through to the cases below.
  const Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (!parsed.is_discarded()) return shortened(QString::fromStdString(masked(parsed).dump()));
  if (type.startsWith("text/")) return shortened(QString::fromUtf8(body));
  return QStringLiteral("[%1 bytes %2]").arg(body.size()).arg(QString::fromLatin1(contentType));
}

void write(std::FILE* out, const char* name, const QString& line) {
  const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
  std::fprintf(out, "%s %-7s %s\n", qPrintable(time), name, line.toUtf8().constData());
  // Flushed per line, so the log can be followed while the server runs.
  std::fflush(out);
}

}  // namespace

QString requestLine(const QByteArray& method, const QString& path, const QString& rawQuery,
                    const QByteArray& contentType, const QByteArray& body) {
  QString line = QString::fromLatin1(method) + QLatin1Char(' ') + path;
  if (!rawQuery.isEmpty()) line += QLatin1Char('?') + maskedQuery(rawQuery);
  const QString text = bodyText(contentType, body);
  if (!text.isEmpty()) line += QLatin1Char(' ') + text;
  return line;
}

void logRequests(FakeServer& server, const char* name, std::FILE* out) {
  // The server is also the context object, so the connection ends with it. `name` and `out` are
  // captured as pointers and must outlive it.
  QObject::connect(&server, &FakeServer::requestReceived, &server, [name, out](const RecordedRequest& r) {
    write(out, name, requestLine(r.method, r.path, r.rawQuery, r.header("Content-Type"), r.body));
  });
  QObject::connect(&server, &FakeServer::webSocketConnected, &server, [name, out](QWebSocket* socket) {
    const QUrl url = socket->requestUrl();
    write(out, name, requestLine("WS", url.path(), url.query(QUrl::FullyEncoded), {}, {}));
  });
  QObject::connect(&server, &FakeServer::webSocketTextReceived, &server, [name, out](const QString& text) {
    // Frames carry no content type; calling them JSON masks their keys, and one that does not
    // parse is logged as its size only.
    write(out, name, QStringLiteral("WS text ") + bodyText("application/json", text.toUtf8()));
  });
}

}  // namespace demo
