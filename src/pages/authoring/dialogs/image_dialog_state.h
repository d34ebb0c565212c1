#pragma once
// The image dialog of the body's image menu: address (or a replacement uploaded from the
// device), description, size, link and blur, or the image deleted. The result replaces the
// image's range of the body, only while the body is as it was when the dialog opened.
#include <qcoro/qcorotask.h>
#include <QVariantMap>

#include "pages/authoring/dialogs/editor_dialog_state.h"

class ImageDialogState : public EditorDialogState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QString focusField READ focusField NOTIFY changed)
  Q_PROPERTY(QString src READ src WRITE setSrc NOTIFY changed)
  Q_PROPERTY(QString alt READ alt WRITE setAlt NOTIFY changed)
  Q_PROPERTY(QString width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(QString height READ height WRITE setHeight NOTIFY changed)
  Q_PROPERTY(QString link READ link WRITE setLink NOTIFY changed)
  Q_PROPERTY(bool blur READ blur WRITE setBlur NOTIFY changed)
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)

 public:
  using EditorDialogState::EditorDialogState;

  QString heading() const;
  // The field that takes the focus: "src", "link", "width", "alt" or "".
  QString focusField() const;
  QString src() const { return fields.src; }
  void setSrc(const QString& value) { set(fields.src, value); }
  QString alt() const { return fields.alt; }
  void setAlt(const QString& value) { set(fields.alt, value); }
  QString width() const { return fields.width; }
  void setWidth(const QString& value) { set(fields.width, value); }
  QString height() const { return fields.height; }
  void setHeight(const QString& value) { set(fields.height, value); }
  QString link() const { return fields.link; }
  void setLink(const QString& value) { set(fields.link, value); }
  bool blur() const { return blurred; }
  void setBlur(bool on);
  bool uploading() const { return isUploading; }

  // option: {start, end} of the image in the body (else the selection) and the menu's "section".
  Q_INVOKABLE void open(const QVariantMap& option);
  // "从设备选择替换图片".
  Q_INVOKABLE void uploadReplacement();
  // "打开图片链接".
  Q_INVOKABLE void openLink();
  // After "删除" in the confirmation.
  Q_INVOKABLE void deleteImage();
  // "应用".
  Q_INVOKABLE void confirm();

  // The system opener of addresses; tests put their own in.
  std::function<bool(const QUrl&)> openUrl;

 private:
  struct Fields {
    QString src, alt, width, height, link;
  };
  void set(QString& field, const QString& value);
  QCoro::Task<> upload();
  void finish(const QString& markup);

  QString section;
  QString markup;
  qsizetype start = -1;
  qsizetype end = -1;
  Fields fields;
  bool blurred = false;
  bool isUploading = false;
};
