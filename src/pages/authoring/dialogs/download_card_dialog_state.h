#pragma once
// "插入下载链接": the download card's title, time, source, codes and link rows with a live
// preview, and the quick-transfer converter of one row. Opened on an existing card
// ({start, end}) it starts from the card's attributes and rewrites that card, keeping
// attributes of other names.
#include <QVariantList>
#include <QVariantMap>

#include "core/editor/editor_templates.h"
#include "pages/authoring/dialogs/editor_dialog_state.h"

class DownloadCardDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(QString time READ time WRITE setTime NOTIFY changed)
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY changed)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY changed)
  Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rowList NOTIFY changed)
  Q_PROPERTY(bool canAddRow READ canAddRow NOTIFY changed)
  Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY changed)
  Q_PROPERTY(QString previewTime READ previewTime NOTIFY changed)
  Q_PROPERTY(QString previewSource READ previewSource NOTIFY changed)
  Q_PROPERTY(QString previewInfo READ previewInfo NOTIFY changed)
  Q_PROPERTY(QString previewLinks READ previewLinks NOTIFY changed)

 public:
  static constexpr int maxRows = 20;
  using EditorDialogState::EditorDialogState;

  bool editing() const { return existing; }
  QString title() const { return card.title; }
  void setTitle(const QString& value) { set(card.title, value); }
  QString time() const { return card.time; }
  void setTime(const QString& value) { set(card.time, value); }
  QString source() const { return card.source; }
  void setSource(const QString& value) { set(card.source, value); }
  QString code() const { return card.code; }
  void setCode(const QString& value) { set(card.code, value); }
  QString password() const { return card.password; }
  void setPassword(const QString& value) { set(card.password, value); }
  QString info() const { return card.existingInfo; }
  void setInfo(const QString& value) { set(card.existingInfo, value); }
  int rowCount() const { return int(card.links.size()); }
  // Each {name, url}.
  QVariantList rowList() const;
  bool canAddRow() const { return card.links.size() < maxRows; }
  QString previewTitle() const;
  QString previewTime() const;
  QString previewSource() const;
  QString previewInfo() const;
  QString previewLinks() const;

  Q_INVOKABLE void open(const QVariantMap& option = {});
  Q_INVOKABLE void addRow();
  Q_INVOKABLE void removeRow(int index);
  Q_INVOKABLE void setRowName(int index, const QString& value);
  Q_INVOKABLE void setRowUrl(int index, const QString& value);
  // The quick-transfer link of `text` into the row's address; the refusal's message, or "" when
  // the link went in.
  Q_INVOKABLE QString addRapidLink(int index, const QString& text, bool aliyun);
  Q_INVOKABLE void confirm();

 private:
  void set(QString& field, const QString& value);
  // The information the card would carry, without trimming (the preview's form).
  QString codeInfo() const;

  editor_templates::DownloadCard card;
  bool existing = false;
  qsizetype start = -1;
  qsizetype end = -1;
};
