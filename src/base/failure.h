#pragma once
// The failures every layer throws and catches: what went wrong, in the words shown to the user.
#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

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

namespace failure_kind {

// Server errors (500 and above), connection failures and time-outs: the site cannot be reached
// right now, as opposed to refusing. Reads fall back to their cached copy on these.
bool unreachable(const std::exception_ptr& error);

// The codes of an expired site session, on which the state signs the user out: 301, 302, 303, 401
// and 419. The site client gives 307 and 308 the same message, but they reach the caller as an
// ordinary failure: a redirect that keeps its method is no sign-out.
bool sessionExpired(int code);

}  // namespace failure_kind
