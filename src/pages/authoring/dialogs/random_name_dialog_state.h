#pragma once
// "随机文件名": a fresh random file name, copied to the clipboard or written into the body.
#include "pages/authoring/dialogs/editor_dialog_state.h"

class RandomNameDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY changed)

 public:
  using EditorDialogState::EditorDialogState;

  QString name() const { return current; }
  bool copied() const { return wasCopied; }

  Q_INVOKABLE void open();
  Q_INVOKABLE void regenerate();
  Q_INVOKABLE void copy();
  Q_INVOKABLE void confirm();

 private:
  QString current;
  bool wasCopied = false;
};
