#pragma once
// "插入外部链接": an address the site turns into an embedded player or card, written as an
// external-content block. Opened on an existing block ({start, end}), it rewrites that block.
#include <QStringList>
#include <QVariantMap>

#include "pages/authoring/dialogs/editor_dialog_state.h"

class ExternalLinkDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
  Q_PROPERTY(QStringList kinds READ kinds CONSTANT)

 public:
  using EditorDialogState::EditorDialogState;

  QString url() const { return address; }
  void setUrl(const QString& value);
  // What the site embeds, as the dialog lists it.
  static QStringList kinds();

  // option: {} for a new block, {start, end} for the block at that range of the body.
  Q_INVOKABLE void open(const QVariantMap& option = {});
  Q_INVOKABLE void confirm();

 private:
  QString address;
  qsizetype start = -1;
  qsizetype end = -1;
};
