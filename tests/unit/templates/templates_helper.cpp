/*
 * Fixtures for the template tests. The two catchers run a callable and turn the one exception type
 * they expect into text, so a test compares strings whether or not it throws; other exceptions
 * pass through. The store makers differ in backing: one wraps an in-memory connection directly,
 * the other awaits the asynchronous open.
 */
#include "templates_helper.h"

#include "base/failure.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/dynamic_template.h"
#include "core/templates/sqlite_db.h"
#include "test_await.h"

namespace tpl {

// Each single quote is replaced, so a literal cannot hold an apostrophe inside its text.
Json j(const char* text) { return Json::parse(QByteArray(text).replace('\'', '"').toStdString()); }

QString formatError(const std::function<void()>& run) {
  try {
    run();
  } catch (const FormatError& error) {
    return error.message();
  }
  return {};
}

QString apiFailure(const std::function<void()>& run) {
  try {
    run();
  } catch (const ApiFailure& error) {
    return QString::number(error.code()) + u' ' + error.message();
  }
  return {};
}

std::unique_ptr<DynamicTemplateStore> memoryStore(qint64 uid) {
  return std::make_unique<DynamicTemplateStore>(
      uid, std::make_unique<sqlite::Connection>(QStringLiteral(":memory:")));
}

std::unique_ptr<DynamicTemplateStore> fileStore(const QTemporaryDir& dir, qint64 uid) {
  return test::await(DynamicTemplateStore::open(uid, dir.path()));
}

Json gameTask() {
  return dynamic_templates::newDynamicTask(dynamic_templates::starterDynamicTemplates().first());
}

}  // namespace tpl
