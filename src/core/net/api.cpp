#include "core/net/api.h"

#include <sodium.h>

ApiFailure::ApiFailure(int code, QString message)
    : failureCode(code), failureMessage(std::move(message)), utf8(failureMessage.toUtf8()) {}

FormatError::FormatError(QString message) : text(std::move(message)), utf8(text.toUtf8()) {}

namespace api {

QString nonce() {
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

}  // namespace api
