#pragma once
// The failure type and the lenient value helpers every subsystem reads site and service JSON with.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <exception>
#include <qcoro/qcorotask.h>

#include "core/json/json.h"

class QNetworkReply;

// An expected failure: a code (an HTTP status or one of the client's own) and the Chinese sentence
// shown to the user. Its text form is the message alone.
class ApiFailure : public std::exception {
 public:
  ApiFailure(int code, QString message);
  int code() const { return failureCode; }
  const QString& message() const { return failureMessage; }
  const char* what() const noexcept override { return utf8.constData(); }

 private:
  int failureCode;
  QString failureMessage;
  QByteArray utf8;
};

// A builder or validator refused its input; the message is the text shown to the user.
class FormatError : public std::exception {
 public:
  explicit FormatError(QString message);
  const QString& message() const { return text; }
  const char* what() const noexcept override { return utf8.constData(); }

 private:
  QString text;
  QByteArray utf8;
};

namespace api {

// The text form of any error as the user sees it: the message of our failures and channel errors,
// what() of other exceptions.
QString failureText(const std::exception_ptr& error);

qint64 number(const Json& value);
QString text(const Json& value, const QString& fallback = QString());
Json object(const Json& value);  // always a JSON object (a shallow copy)
Json rows(const Json& value);    // always a JSON array of objects
QString nonce();                 // 24 lower-case hex digits from a secure source

// The whole body of `reply`, read chunk by chunk: a 35 s pause between chunks is a timeout
// (TimeoutError), more than `max` bytes cancels the reply and fails with 413 "返回内容过大".
// `idle` is the pause allowed between chunks (tests shorten it).
QCoro::Task<QByteArray> bounded(QNetworkReply* reply, qint64 max,
                                std::chrono::milliseconds idle = std::chrono::seconds(35));

bool safeExternal(const QString& address);
qint64 articleId(const QString& address);

struct ImageType {
  QString extension;
  QString contentType;
};
ImageType uploadImageType(const QByteArray& bytes);

}  // namespace api

// A time-out of the HTTP client or of a read; reaches callers unchanged (not an ApiFailure).
class TimeoutError : public std::exception {
 public:
  explicit TimeoutError(QByteArray what = "TimeoutError") : text(std::move(what)) {}
  const char* what() const noexcept override { return text.constData(); }

 private:
  QByteArray text;
};

// A connection-level failure of the HTTP client (refused, reset, TLS, DNS); reaches callers unchanged.
class NetworkError : public std::exception {
 public:
  explicit NetworkError(QByteArray what) : text(std::move(what)) {}
  const char* what() const noexcept override { return text.constData(); }

 private:
  QByteArray text;
};
