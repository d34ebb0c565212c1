#include "base/failure.h"

ApiFailure::ApiFailure(int code, QString message)
    : failureCode(code), failureMessage(std::move(message)), utf8(failureMessage.toUtf8()) {}

FormatError::FormatError(QString message) : text(std::move(message)), utf8(text.toUtf8()) {}
