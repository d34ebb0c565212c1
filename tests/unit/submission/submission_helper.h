#pragma once
// Fixtures of the submission tests: saved store pages and the material they parse to.
#include <QByteArray>
#include <QString>

#include "base/json.h"

namespace subtest {

QByteArray fixture(const QString& name);
Json fixtureJson(const QString& name);
// The ApiFailure of a call as "code message", or empty text when it did not fail.
template <typename F>
QString failureOf(F&& call);

}  // namespace subtest

#include "base/failure.h"

template <typename F>
QString subtest::failureOf(F&& call) {
  try {
    call();
  } catch (const ApiFailure& failure) {
    return QString::number(failure.code()) + QLatin1Char(' ') + failure.message();
  }
  return QString();
}
