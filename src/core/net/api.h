#pragma once
// The network-side helpers every client shares: error text, nonces, bounded reads, address checks.
// The failures and the JSON readers come with this header.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <exception>

#include "base/failure.h"
#include "base/json.h"

class QNetworkReply;

namespace api {

// The text form of any error as the user sees it: the message of our failures and channel errors,
// what() of other exceptions.
QString failureText(const std::exception_ptr& error);

QString nonce();  // 24 lower-case hex digits from a secure source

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
