#pragma once
// Small helpers of the application state: the QML conversion of JSON,
// and how start-up classifies a failure.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <exception>
#include <optional>
#include <stdexcept>

#include "base/json.h"

namespace state_values {

// A file of the client could not be created, read or written.
class FileFailure : public std::runtime_error {
 public:
  explicit FileFailure(const std::string& what) : std::runtime_error(what) {}
};

// JSON as QVariant for QML: objects as maps, arrays as lists, integers as qint64.
QVariant toVariant(const Json& value);
// A network, file or time-out failure (the "cannot connect" start-up text), as opposed to data.
bool ioFailure(const std::exception_ptr& failure);
// What the user reads when the site cannot be reached, at start-up and at sign-in alike.
inline const QString offlineText = QStringLiteral("暂时无法连接网站，请检查客户端的网络与代理设置后重试");
// A failure as the user reads it: the offline text for a network, file or time-out failure (never
// the transport's own English), else the failure's message.
QString userText(const std::exception_ptr& failure);

}  // namespace state_values
