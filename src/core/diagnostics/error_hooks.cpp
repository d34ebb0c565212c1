/*
 * Records QML warnings and critical Qt messages in the diagnostics store under fixed exception
 * types, so that only a type name and a step label are passed on and the message text is not.
 */
#include "core/diagnostics/error_hooks.h"

#include <QQmlEngine>
#include <QQmlError>
#include <stdexcept>

#include "core/diagnostics/zone.h"

namespace error_hooks {
namespace {

// The type under which a QML error is recorded: its text (which may hold user data) stays out.
class QmlError : public std::runtime_error {
 public:
  QmlError() : std::runtime_error("QmlError") {}
};

class PlatformError : public std::runtime_error {
 public:
  PlatformError() : std::runtime_error("PlatformError") {}
};

QtMessageHandler previous = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtCriticalMsg)
    zone::record(std::make_exception_ptr(PlatformError()), QStringLiteral("platform"));
  if (previous) previous(type, context, text);
}

}  // namespace

void install(QQmlEngine* engine) {
  QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
    for (const QQmlError& warning : warnings) {
      if (warning.messageType() == QtWarningMsg || warning.messageType() == QtCriticalMsg)
        zone::record(std::make_exception_ptr(QmlError()), QStringLiteral("qt-quick"));
    }
  });
  // qInstallMessageHandler() returns the handler it replaces. Installing once keeps onMessage from
  // becoming its own `previous`, which would recurse without end.
  if (!previous) previous = qInstallMessageHandler(onMessage);
}

}  // namespace error_hooks
