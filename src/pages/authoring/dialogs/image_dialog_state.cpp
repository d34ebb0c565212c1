/*
 * Edits one image of the body. Opening picks a source range, keeps its markup and reads the
 * image's attributes into `fields`; confirming applies the fields to that kept markup, and
 * deleting puts nothing in its place. Both end in finish(), which writes only over an unchanged
 * body. An upload runs as a coroutine and changes just the address field, so its result reaches
 * the body only on confirm.
 */
#include "pages/authoring/dialogs/image_dialog_state.h"

#include <QDesktopServices>
#include <QUrl>

#include "core/diagnostics/zone.h"
#include "core/editor/editor_extra_rules.h"
#include "core/html/dom.h"
#include "core/net/api.h"

QString ImageDialogState::heading() const {
  if (section == u"replace") return QStringLiteral("替换图片");
  if (section == u"link") return QStringLiteral("编辑图片链接");
  if (section == u"size") return QStringLiteral("调整图片尺寸");
  if (section == u"alt") return QStringLiteral("修改图片说明");
  return QStringLiteral("图片设置");
}

QString ImageDialogState::focusField() const {
  if (section == u"replace") return QStringLiteral("src");
  if (section == u"link") return QStringLiteral("link");
  if (section == u"size") return QStringLiteral("width");
  if (section == u"alt") return QStringLiteral("alt");
  return {};
}

void ImageDialogState::set(QString& field, const QString& value) {
  if (field == value) return;
  field = value;
  Q_EMIT changed();
}

void ImageDialogState::setBlur(bool on) {
  if (blurred == on) return;
  blurred = on;
  Q_EMIT changed();
}

void ImageDialogState::open(const QVariantMap& option) {
  capture();
  section = option.value(QStringLiteral("section"), QStringLiteral("settings")).toString();
  start = option.value(QStringLiteral("start"), -1).toLongLong();
  end = option.value(QStringLiteral("end"), -1).toLongLong();
  // A missing, empty or overlong range falls back to the captured selection.
  if (start < 0 || end <= start || end > captured().text.size()) {
    start = captured().start;
    end = captured().end;
  }
  markup = captured().text.mid(start, end - start);
  // Reset before parsing, so markup that can't be parsed or holds no image leaves blank fields,
  // not those of the image opened before.
  fields = {};
  blurred = false;
  try {
    const auto fragment = html::parseFragment(markup);
    if (const html::Node* image = fragment->querySelector(u"img")) {
      const QString style = image->attribute(u"style");
      fields.src = image->attribute(u"src");
      fields.alt = image->attribute(u"alt");
      // A width in the style wins over the width attribute, which is read only when the style
      // gives none. Height follows the same order.
      fields.width = editor_extra_rules::extraStyleValue(style, QStringLiteral("width"));
      if (fields.width.isEmpty()) fields.width = image->attribute(u"width");
      fields.height = editor_extra_rules::extraStyleValue(style, QStringLiteral("height"));
      if (fields.height.isEmpty()) fields.height = image->attribute(u"height");
      // Only a direct parent counts as the link: an image inside a span inside an anchor shows no
      // link.
      if (image->parent() && image->parent()->is(u"a")) fields.link = image->parent()->attribute(u"href");
      blurred = image->hasClass(u"blur-img");
    }
  } catch (...) {
  }
  setError({});
  Q_EMIT changed();
}

void ImageDialogState::uploadReplacement() {
  // One upload at a time; a second request is dropped while the first runs.
  if (isUploading || !editor()) return;
  zone::detach(upload());
}

QCoro::Task<> ImageDialogState::upload() {
  // The dialog can be destroyed while the upload is awaited. After that its members may be touched
  // only once `self` has been checked.
  QPointer<ImageDialogState> self(this);
  QPointer<PostEditorState> target(editor());
  isUploading = true;
  Q_EMIT changed();
  std::optional<QString> address;
  try {
    auto uploading = target->uploadForDialog();
    address = co_await std::move(uploading);
  } catch (...) {
    if (self) self->setError(api::failureText(std::current_exception()));
  }
  if (!self) co_return;
  isUploading = false;
  // A failed upload leaves `address` unset, and an empty one is ignored too; either way the former
  // source stays.
  if (address && !address->isEmpty()) fields.src = *address;
  Q_EMIT changed();
}

void ImageDialogState::openLink() {
  QString address;
  // A link that extraWeb() refuses ends here with its message in the error line, and nothing is
  // opened.
  if (!attempt([&] { address = editor_extra_rules::extraWeb(fields.link); })) return;
  // A set `openUrl` takes the place of the desktop service; its return value decides the error
  // line in the same way.
  const bool opened = openUrl ? openUrl(QUrl(address)) : QDesktopServices::openUrl(QUrl(address));
  setError(opened ? QString() : QStringLiteral("没有可打开的应用"));
}

// Empty markup makes the replacement a removal of the whole range, including a link around the
// image if the range covers it.
void ImageDialogState::deleteImage() { finish(QString()); }

void ImageDialogState::confirm() {
  QString result;
  if (!attempt([&] {
        // The kept markup goes in with the fields, so the update works from the image as it stood
        // when the dialog opened.
        result = editor_extra_rules::extraUpdateImage(markup, fields.alt, blurred, fields.height, fields.link,
                                                      fields.src, fields.width);
      }))
    return;
  setError({});
  finish(result);
}

void ImageDialogState::finish(const QString& result) {
  close();
  // A failed replacement can have several causes. A missing editor or another account ends
  // silently; the message below is kept for a body that changed since the capture, where the range
  // no longer can be relied on.
  if (replaceIfUnchanged(start, end, result) || !editor() || !ownerSignedIn()) return;
  if (editor()->content() != captured().text) message(QStringLiteral("正文已发生变化，请重新右键选择图片"));
}
