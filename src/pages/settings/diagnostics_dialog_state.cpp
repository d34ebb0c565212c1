/*
 * Presents the text report of a DiagnosticStore, and copies or clears it. The report is read from
 * the store on each call and not kept here; the store's changed signal is passed on so that
 * bindings read it again. start() waits for the store to initialize before loaded() turns true,
 * while clearNow() asks the user first.
 */
#include "pages/settings/diagnostics_dialog_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/diagnostics/diagnostic_store.h"
#include "core/diagnostics/zone.h"

DiagnosticsDialogState::DiagnosticsDialogState(QObject* parent)
    : DiagnosticsDialogState(error_diagnostics::appDiagnostics(), parent) {}

DiagnosticsDialogState::DiagnosticsDialogState(DiagnosticStore& diagnostics, QObject* parent)
    : QObject(parent), store(&diagnostics) {
  connect(store, &DiagnosticStore::changed, this, &DiagnosticsDialogState::changed);
}

DiagnosticsDialogState::~DiagnosticsDialogState() = default;

void DiagnosticsDialogState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  Q_EMIT changed();
}

// The QPointer turns null when the store is destroyed, and the report then reads as empty.
QString DiagnosticsDialogState::report() const { return store ? store->report() : QString(); }

QString DiagnosticsDialogState::reportHtml() const {
  // Escaping must come before the line breaks are replaced, or the inserted break tags would be
  // escaped too and appear as text.
  QString body = report().toHtmlEscaped();
  body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  // Lines 1.7 times the 12 px size apart, in pixels: a percentage would multiply the face's own
  // line spacing. The Linux faces follow the Windows ones.
  return QStringLiteral(
             "<div style=\"white-space: pre-wrap; line-height: 20px; font-family: Consolas, "
             "'DejaVu Sans Mono', 'Noto Sans Mono CJK SC', 'Microsoft YaHei UI', 'Microsoft YaHei', "
             "'Segoe UI'; font-size: 12px;\">") +
         body + QStringLiteral("</div>");
}

QCoro::Task<> DiagnosticsDialogState::prepare() {
  QPointer<DiagnosticsDialogState> self(this);
  QPointer<DiagnosticStore> diagnostics = store;
  if (diagnostics) co_await diagnostics->initialize();
  if (!self) co_return;
  // Also reached when the store is gone, so the dialog does not wait forever; an exception from
  // initialize() leaves it false.
  ready = true;
  Q_EMIT changed();
}

void DiagnosticsDialogState::copy() {
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(report());
  feedbackTo.show(QStringLiteral("诊断已复制"));
}

QCoro::Task<> DiagnosticsDialogState::clear() {
  QPointer<DiagnosticsDialogState> self(this);
  // Copied into the frame so the pending question does not rely on the dialog's member.
  const shared::Feedback feedback = feedbackTo;
  auto asking = feedback.ask(QStringLiteral("清空本机异常记录？"),
                             QStringLiteral("只清除诊断记录，不影响账号、投稿草稿或阅读数据。"),
                             QStringLiteral("清空"));
  const bool yes = co_await std::move(asking);
  if (!yes || !self) co_return;
  // Taken after the answer, when the store may already be gone. Nothing is emitted here: a redraw
  // comes through the store's own changed signal.
  QPointer<DiagnosticStore> diagnostics = store;
  if (diagnostics) co_await diagnostics->clear();
}

void DiagnosticsDialogState::start() { feedbackTo.launch(prepare()); }
void DiagnosticsDialogState::clearNow() { feedbackTo.launch(clear()); }
