#pragma once
// "插入折叠内容": a title, the content (starting as the selection's plain text) and whether the
// block starts open.
#include "pages/authoring/dialogs/editor_dialog_state.h"

class CollapseDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
  Q_PROPERTY(bool startOpen READ startOpen WRITE setStartOpen NOTIFY changed)

 public:
  using EditorDialogState::EditorDialogState;

  QString title() const { return heading; }
  void setTitle(const QString& value);
  QString body() const { return content; }
  void setBody(const QString& value);
  bool startOpen() const { return expanded; }
  void setStartOpen(bool on);

  Q_INVOKABLE void open();
  Q_INVOKABLE void confirm();

 private:
  QString heading;
  QString content;
  bool expanded = false;
};
