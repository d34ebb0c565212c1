#pragma once
// What every dialog of the post editor shares: the editor it writes into, the body as it stood
// when the dialog opened, the error line under its fields, and the ways a result reaches the
// body (always through the editor's applyEdit, so each result is one undo step and the length
// limit holds).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "pages/authoring/post_editor_state.h"

class EditorDialogState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(PostEditorState* editor READ editor WRITE setEditor NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)

 public:
  explicit EditorDialogState(QObject* parent = nullptr);

  PostEditorState* editor() const { return target; }
  void setEditor(PostEditorState* value);
  QString error() const { return errorLine; }
  const BodyEdit& captured() const { return before; }

 Q_SIGNALS:
  void changed();
  // The dialog is done: the view closes it.
  void finished();

 protected:
  // Takes the body and its selection as they stand now; every dialog does this when it opens.
  void capture();
  void setError(const QString& text);
  // Runs `step`; a refusal or failure goes into the error line (the dialog stays open with its
  // entries). True when the step went through.
  bool attempt(const std::function<void()>& step);
  void close() { Q_EMIT finished(); }

  bool ownerSignedIn() const;
  // The captured selection's source.
  QString selectedSource() const;
  // `markup` in place of the captured selection, or of the present one when the body changed
  // meanwhile; nothing when `ownerOnly` and another account is signed in.
  void insertResult(const QString& markup, bool ownerOnly);
  // `markup` in place of the present selection.
  void insertAtPresent(const QString& markup);
  // The body's start..end replaced by `markup` with the caret after it, only when the body is
  // still the captured one and its owner signed in. False when nothing changed.
  bool replaceIfUnchanged(qsizetype start, qsizetype end, const QString& markup);
  void message(const QString& text) const;

 private:
  QPointer<PostEditorState> target;
  BodyEdit before;
  QString errorLine;
};
