/*
 * Builds the exceptions that carry a user message and sorts failures by type and code; the UTF-8
 * copies are members so that the pointer from what() lives as long as the exception.
 */
#include "base/failure.h"

ApiFailure::ApiFailure(int code, QString message)
    : failureCode(code), failureMessage(std::move(message)), utf8(failureMessage.toUtf8()) {}

FormatError::FormatError(QString message) : text(std::move(message)), utf8(text.toUtf8()) {}

namespace failure_kind {

bool unreachable(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the type is found; error must not be null.
    std::rethrow_exception(error);
  } catch (const ApiFailure& refused) {
    return refused.code() >= 500;
  } catch (const NetworkError&) {
    return true;
  } catch (const TimeoutError&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool sessionExpired(int code) {
  return code == 301 || code == 302 || code == 303 || code == 401 || code == 419;
}

}  // namespace failure_kind
