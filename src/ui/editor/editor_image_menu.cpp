/*
 * Finds the picture in a slice of markup, offers its menu, and makes the edits that need no
 * dialog. Each call parses the slice anew, so nothing is held between calls. `toggledBlur` only
 * returns a new slice; `replace` is what writes to the editor.
 */
#include "ui/editor/editor_image_menu.h"

#include <QVariantMap>

#include "core/editor/editor_extra_rules.h"
#include "core/html/dom.h"

namespace editor_image_menu {

namespace {
// The first img element of a slice: its src and whether it is blurred.
std::optional<std::pair<QString, bool>> imageOf(const QString& slice) {
  // A slice whose parsing throws a standard exception counts as one without a picture, so callers
  // have a single empty case to handle.
  try {
    const auto fragment = html::parseFragment(slice);
    if (const html::Node* image = fragment->querySelector(u"img"))
      return std::pair{image->attribute(u"src"), image->hasClass(u"blur-img")};
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
}  // namespace

QVariantList entries(const QString& slice) {
  const auto image = imageOf(slice);
  if (!image) return {};
  QVariantList entries;
  const auto add = [&entries](const char* value, const QString& label, const char* icon) {
    entries << QVariantMap{
        {"value", QString::fromLatin1(value)}, {"label", label}, {"icon", QString::fromLatin1(icon)}};
  };
  add("preview", QStringLiteral("查看原图"), "zoom_in");
  add("replace", QStringLiteral("替换图片"), "image");
  add("link", QStringLiteral("编辑图片链接"), "link");
  add("size", QStringLiteral("调整图片尺寸"), "photo_size_select_large");
  add("alt", QStringLiteral("修改图片说明"), "short_text");
  // The label names what a press will do, the opposite of the present state.
  add("blur", image->second ? QStringLiteral("取消正文模糊") : QStringLiteral("正文模糊显示"), "blur_on");
  add("settings", QStringLiteral("全部图片设置"), "tune");
  add("delete", QStringLiteral("删除图片"), "delete");
  return entries;
}

QString address(const QString& slice) {
  const auto image = imageOf(slice);
  return image ? image->first : QString();
}

bool replace(EditorCommands& editor, int start, int end, const QString& text, const QString& body) {
  const EditorSnapshot now = editor.capture();
  // The offsets belong to `body`; in a changed text they could cut through other content.
  if (now.text != body || start < 0 || end > body.size() || start > end) return false;
  // With `ab<img>cd`, start 2, end 7 and an empty text, the body becomes `abcd` and the caret
  // stands at 2: this is how a delete is written.
  const qsizetype caret = start + text.size();
  editor.apply({body.left(start) + text + body.mid(end), caret, caret, true});
  return true;
}

std::optional<QString> toggledBlur(const QString& slice) {
  const auto image = imageOf(slice);
  if (!image) return std::nullopt;
  return editor_extra_rules::extraToggleImageBlur(slice, !image->second);
}

}  // namespace editor_image_menu
