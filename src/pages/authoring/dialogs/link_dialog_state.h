#pragma once
// The link dialog: inserts a link or a web image, or edits or removes the link the selection
// stands in (visual mode only; in HTML mode it always inserts).
#include <optional>

#include "core/editor/editor_link.h"
#include "pages/authoring/dialogs/editor_dialog_state.h"

class LinkDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool image READ image NOTIFY changed)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)

 public:
  using EditorDialogState::EditorDialogState;

  bool image() const { return forImage; }
  bool editing() const { return link.has_value(); }
  QString heading() const;
  QString text() const { return shownText; }
  void setText(const QString& value);
  QString address() const { return addressText; }
  void setAddress(const QString& value);

  // Takes the body and prefills the fields.
  Q_INVOKABLE void open(bool image);
  // "插入" / "保存": validates, then writes the result and closes.
  Q_INVOKABLE void confirm();
  // "移除链接": the link's tags go, its content stays.
  Q_INVOKABLE void removeLink();

 private:
  // The whole new source (an edited link) applied with the caret where the link began.
  void applySource(const QString& source);

  bool forImage = false;
  std::optional<EditorLink> link;
  QString shownText;
  QString addressText;
};
