#pragma once
// "插入代码块": a language and the code, written as a code block at the selection that is current
// when the dialog confirms (edits made meanwhile are kept).
#include <QStringList>

#include "pages/authoring/dialogs/editor_dialog_state.h"

class CodeDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList languages READ languages CONSTANT)
  Q_PROPERTY(int language READ language WRITE setLanguage NOTIFY changed)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)

 public:
  using EditorDialogState::EditorDialogState;

  QStringList languages() const;
  int language() const { return chosen; }
  void setLanguage(int index);
  QString code() const { return text; }
  void setCode(const QString& value);

  Q_INVOKABLE void open();
  Q_INVOKABLE void confirm();

 private:
  int chosen = 0;
  QString text;
};
