#pragma once
// Which dialog a kind of the editor's dialog host opens, and the kinds that need none: rainbow
// and blacked-out text are written at once, and a lottery is refused for users who may not
// insert one.
#include <QVariantMap>

#include "pages/authoring/dialogs/editor_dialog_state.h"

class EditorDialogsState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT

 public:
  using EditorDialogState::EditorDialogState;

  // {"dialog": the dialog's name, "option": what its state's open() takes}; an empty map when
  // no dialog opens (the kind was handled here, refused or unknown).
  Q_INVOKABLE QVariantMap plan(const QString& kind, const QVariantMap& option = {});
};
