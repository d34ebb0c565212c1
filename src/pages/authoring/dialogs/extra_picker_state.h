#pragma once
// The editor's pickers: the emoji and special-character grids, and the font and line-height
// lists. A choice writes its markup in place of the selection the picker opened on (an empty
// selection becomes "文字" for the wrapping lists).
#include <QStringList>
#include <QVariantMap>

#include "pages/authoring/dialogs/editor_dialog_state.h"

class ExtraPickerState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QStringList entries READ entries NOTIFY changed)

 public:
  using EditorDialogState::EditorDialogState;

  static const QStringList& emoji();
  static const QStringList& specialCharacters();

  QString heading() const;
  QStringList entries() const;

  // option.list: "emoji", "special", "font" or "lineHeight".
  Q_INVOKABLE void open(const QVariantMap& option);
  Q_INVOKABLE void choose(int index);

 private:
  QString list;
};
