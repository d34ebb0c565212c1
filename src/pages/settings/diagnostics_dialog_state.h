#pragma once
// The diagnostics dialog: the live report of the diagnostics store, copied to the clipboard or
// cleared after a confirmation.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "pages/settings/settings_support.h"

class DiagnosticStore;

class DiagnosticsDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString report READ report NOTIFY changed)
  Q_PROPERTY(QString reportHtml READ reportHtml NOTIFY changed)

 public:
  // `store` defaults to the one store of the process.
  explicit DiagnosticsDialogState(QObject* parent = nullptr);
  DiagnosticsDialogState(DiagnosticStore& store, QObject* parent = nullptr);
  ~DiagnosticsDialogState() override;

  bool loaded() const { return ready; }
  QString report() const;
  // The report as the dialog's rich text: escaped, spaces and line breaks kept, line height 1.7.
  QString reportHtml() const;

  // Waits for the store's load; the dialog opens only after it.
  QCoro::Task<> prepare();
  // Puts the report as it reads now on the clipboard and shows "诊断已复制".
  Q_INVOKABLE void copy();
  // Confirms, then clears the log.
  QCoro::Task<> clear();

  Q_INVOKABLE void start();
  Q_INVOKABLE void clearNow();
  Q_INVOKABLE void answerConfirm(bool yes) { question.answer(yes); }

  // Seams for the shell's shared helpers: the confirmation (by default the view's dialog through
  // `confirmRequested`) and the floating message (by default the `message` signal).
  settings_support::Confirm confirm;
  settings_support::Message showMessage;

 Q_SIGNALS:
  void changed();
  void message(const QString& text);
  void confirmRequested(const QString& title, const QString& body, const QString& action);

 private:
  QPointer<DiagnosticStore> store;
  bool ready = false;
  settings_support::ViewQuestion question;
};
