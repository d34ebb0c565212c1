#pragma once
class QQmlEngine;

namespace error_hooks {
// Routes QML errors ("qt-quick") and critical platform messages ("platform") to the diagnostics
// store, keeping Qt's own console output.
void install(QQmlEngine* engine);
}  // namespace error_hooks
