#pragma once
// The diagnostics dialog: the live report of the diagnostics store, copied to the clipboard or
// cleared after a confirmation.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include "ui/page_feedback.h"

class DiagnosticStore;

class DiagnosticsDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString report READ report NOTIFY changed)
  Q_PROPERTY(QString reportHtml READ reportHtml NOTIFY changed)

 public:
  // `store` defaults to the one store of the process.
  explicit DiagnosticsDialogState(QObject* parent = nullptr);
  DiagnosticsDialogState(DiagnosticStore& store, QObject* parent = nullptr);
  ~DiagnosticsDialogState() override;

  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  shared::Feedback& feedback() { return feedbackTo; }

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

 Q_SIGNALS:
  void changed();

 private:
  QPointer<DiagnosticStore> store;
  bool ready = false;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("settings"));
};
