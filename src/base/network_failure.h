#pragma once
// What the user is told when the network fails. The transport's own texts (Qt's "Connection
// refused") are English and go to the record only; the user reads one fixed Chinese text per kind
// of failure, or the caller's own where a feature has one.
#include <QString>

#include "base/failure.h"

// A connection failure of a known kind, as the HTTP client and the socket opener raise it.
class NetworkFailure : public NetworkError {
 public:
  enum Kind {
    Unreachable,  // refused, host not found, no route
    Secure,       // the TLS handshake or the certificate failed
    Interrupted,  // the connection was closed or reset midway
    Proxy,        // the proxy refused, failed or asked for credentials
    Cancelled,    // the client itself closed or cancelled the request
    Other,
  };
  NetworkFailure(QByteArray what, Kind kind) : NetworkError(std::move(what)), failureKind(kind) {}
  Kind kind() const { return failureKind; }

 private:
  Kind failureKind;
};

// A time-out whose caller has a Chinese text of its own ("聊天服务连接超时，请重试").
class TimeoutFailure : public TimeoutError {
 public:
  TimeoutFailure(QByteArray what, QString message)
      : TimeoutError(std::move(what)), text(std::move(message)) {}
  const QString& message() const { return text; }

 private:
  QString text;
};

namespace failure_texts {

QString network(NetworkFailure::Kind kind);
QString timeout();
// Any other failure that carries no Chinese text of its own (a library's what() is never shown).
QString other();

}  // namespace failure_texts
