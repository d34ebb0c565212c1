#pragma once
// Shared fixtures of the dynamic-template tests: JSON literals, format-error capture and stores on
// a real SQLite file or in memory.
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "base/json.h"
#include "core/templates/template_store.h"

namespace tpl {

// JSON written with single quotes for readability.
Json j(const char* text);
// The message of the FormatError `run` throws; empty when it throws none.
QString formatError(const std::function<void()>& run);
// The ApiFailure `run` throws as "code message"; empty when it throws none.
QString apiFailure(const std::function<void()>& run);

// A store in memory (path ":memory:") or on a file in `dir`.
std::unique_ptr<DynamicTemplateStore> memoryStore(qint64 uid = 7);
std::unique_ptr<DynamicTemplateStore> fileStore(const QTemporaryDir& dir, qint64 uid = 7);

// A minimal task on the game starter.
Json gameTask();

}  // namespace tpl
