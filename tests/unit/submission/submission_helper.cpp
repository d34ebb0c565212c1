/*
 * Reads saved pages and JSON from the source tree that LYRANO_SOURCE_DIR names; a fixture that
 * cannot be opened ends the whole test program through qFatal.
 */
#include "submission_helper.h"

#include <QFile>
#include <QtTest>

namespace subtest {

QByteArray fixture(const QString& name) {
  QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + QStringLiteral("/tests/unit/submission/fixtures/") +
             name);
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return file.readAll();
}

Json fixtureJson(const QString& name) {
  const QByteArray bytes = fixture(name);
  return Json::parse(bytes.constBegin(), bytes.constEnd());
}

}  // namespace subtest
