/*
 * Builds the menu's entries from a set of flags and carries out a pressed one on the editor.
 * `prepare` has to come first: it takes the snapshot, the link and the flags that the lists and
 * the edits both rest on. `run` then puts the captured selection back and picks one of three ways:
 * markup from a table, a branch for the key, or an announcement to the owner. The edits are
 * computed from the snapshot and not from the live body, so once one has changed the text, the
 * menu must be prepared again before the next press.
 */
#include "ui/editor/editor_context_menu.h"

#include <algorithm>

#include "core/editor/editor_extra_rules.h"
#include "core/editor/editor_tools.h"
#include "ui/editor/visual_editor_session.h"

namespace editor_menu {

namespace {

// Labels are Chinese and need UTF-8 decoding; keys and icon names are plain ASCII, for which
// Latin-1 is enough.
Entry entry(const char* key, const char* label, const char* icon, bool enabled) {
  return {QString::fromLatin1(key), QString::fromUtf8(label), QString::fromLatin1(icon), enabled, false};
}

// What an entry writes: a wrap (opening, closing), an insertion, or nothing it can do itself.
struct Markup {
  enum Kind { Wrap, Insert, None } kind = None;
  QString opening;
  QString closing;
};

// A key found neither in the table nor among the two insertions gives None, and `run` goes on to
// its own branches. A simple new wrap therefore needs a row here and an entry in a group, but no
// branch in `run`.
Markup markupFor(const QString& key) {
  static const QHash<QString, QPair<QString, QString>> wraps{
      {"bold", {"<strong>", "</strong>"}},
      {"italic", {"<em>", "</em>"}},
      {"underline", {"<u>", "</u>"}},
      {"strike", {"<del>", "</del>"}},
      {"sup", {"<sup>", "</sup>"}},
      {"sub", {"<sub>", "</sub>"}},
      {"h1", {"<h1>", "</h1>"}},
      {"h2", {"<h2>", "</h2>"}},
      {"h3", {"<h3>", "</h3>"}},
      {"left", {"<p style=\"text-align:left\">", "</p>"}},
      {"center", {"<p style=\"text-align:center\">", "</p>"}},
      {"right", {"<p style=\"text-align:right\">", "</p>"}},
      {"justify", {"<p style=\"text-align:justify\">", "</p>"}},
      {"quote", {"<blockquote>", "</blockquote>"}},
      {"paragraph", {"<p>", "</p>"}},
      {"inlineCode", {"<code>", "</code>"}},
  };
  if (const auto found = wraps.constFind(key); found != wraps.constEnd())
    return {Markup::Wrap, found->first, found->second};
  if (key == u"rule") return {Markup::Insert, QStringLiteral("\n<hr>\n"), {}};
  if (key == u"break") return {Markup::Insert, QStringLiteral("<br>"), {}};
  return {};
}

}  // namespace

QList<Entry> clipboardEntries(const Inputs& in) {
  Entry cut = entry("cut", "剪切", "content_cut", in.canCut && !in.busy);
  cut.scissors = true;
  return {cut, entry("copy", "复制", "content_copy", in.canCopy && !in.busy),
          entry("paste", "粘贴", "content_paste", in.canPaste && !in.busy),
          entry("selectAll", "全选", "select_all", !in.busy)};
}

// The key stays "link" under both labels, so the owner gets the same request whether a link is to
// be made or changed.
QList<Entry> linkEntries(const Inputs& in) {
  return {entry("link", in.link ? "修改链接" : "插入链接", "link", !in.busy),
          entry("unlink", "移除链接", "link_off", in.link && !in.busy)};
}

QList<Entry> groupEntries(int group, const Inputs& in) {
  // Busy turns off the whole group; undo, redo and clear each need a further condition of their
  // own.
  const bool on = !in.busy;
  switch (group) {
    case 0:
      return {entry("undo", "撤销", "undo", in.canUndo && on),
              entry("redo", "重做", "redo", in.canRedo && on),
              entry("fontSize", "字号", "format_size", on),
              entry("bold", "加粗", "format_bold", on),
              entry("italic", "斜体", "format_italic", on),
              entry("underline", "下划线", "format_underlined", on),
              entry("strike", "删除线", "strikethrough_s", on),
              entry("color", "文字颜色", "format_color_text", on),
              entry("background", "文字背景", "format_color_fill", on),
              entry("font", "字体", "font_download", on),
              entry("sup", "上标", "superscript", on),
              entry("sub", "下标", "subscript", on),
              entry("clear", "清除格式", "format_clear", in.selection && on),
              entry("blackbar", "黑幕文字", "rectangle", on),
              entry("rainbow", "彩虹文字", "palette", on)};
    case 1:
      return {entry("h1", "1级标题", "title", on),
              entry("h2", "2级标题", "title", on),
              entry("h3", "3级标题", "title", on),
              entry("left", "左对齐", "format_align_left", on),
              entry("center", "居中", "format_align_center", on),
              entry("right", "右对齐", "format_align_right", on),
              entry("justify", "两端对齐", "format_align_justify", on),
              entry("ul", "无序列表", "format_list_bulleted", on),
              entry("ol", "有序列表", "format_list_numbered", on),
              entry("quote", "引用", "format_quote", on),
              entry("lineHeight", "行高", "format_line_spacing", on),
              entry("paragraph", "普通段落", "notes", on)};
    case 2:
      return {entry("upload", "上传图片", "image", on),
              entry("webImage", "网络图片", "add_photo_alternate", on),
              entry("download", "下载卡片", "cloud_download", on),
              entry("external", "外部链接", "open_in_browser", on),
              entry("table", "表格", "table_chart", on),
              entry("collapse", "折叠内容", "unfold_less", on),
              entry("inlineCode", "行内代码", "code", on),
              entry("codeBlock", "代码块", "data_object", on),
              entry("rule", "分隔线", "horizontal_rule", on),
              entry("emoji", "表情", "emoji_emotions", on),
              entry("special", "特殊字符", "emoji_symbols", on),
              entry("break", "换行", "keyboard_return", on)};
    default:
      return {entry("find", "查找替换", "find_replace", on),
              entry("ai", "AI 投稿助手", "auto_awesome", on),
              entry("focus", "专注编辑", "fullscreen", on),
              entry("larger", "编辑字放大", "text_increase", on),
              entry("smaller", "编辑字缩小", "text_decrease", on),
              entry("export", "导出 HTML", "file_download", on)};
  }
}

// Leaves 24 in all beside the panel, within fixed limits: a window 1280 wide gives 360, one of 300
// gives 276, and one of 80 gives 100, which is then wider than the window.
double panelWidth(double windowWidth) { return std::clamp(windowWidth - 24, 100.0, 360.0); }
double panelMaxHeight(double windowHeight) { return std::clamp(windowHeight - 24, 100.0, 480.0); }

}  // namespace editor_menu

namespace {
// Entry is a plain struct that QML cannot read, so each one becomes a map. The view finds the
// values by these names.
QVariantList asList(const QList<editor_menu::Entry>& entries) {
  QVariantList list;
  for (const auto& e : entries)
    list << QVariantMap{{"key", e.key},
                        {"label", e.label},
                        {"icon", e.icon},
                        {"enabled", e.enabled},
                        {"scissors", e.scissors}};
  return list;
}
}  // namespace

EditorContextMenu::EditorContextMenu(QObject* parent) : QObject(parent) {}

void EditorContextMenu::setTarget(QObject* value) {
  if (owner == value) return;
  // The session and the target are two properties over this one pointer, so one signal serves
  // both.
  owner = value;
  Q_EMIT sessionChanged();
}

void EditorContextMenu::setBusy(bool value) {
  if (inputs.busy == value) return;
  // The lists compute their enabled flags from this value, so the view has to read them again.
  inputs.busy = value;
  Q_EMIT changed();
}

void EditorContextMenu::setGroup(int value) {
  // Clamped before the comparison: with four groups, asking for 9 while group 3 is shown changes
  // nothing and emits nothing.
  value = std::clamp(value, 0, int(editor_menu::kGroups.size()) - 1);
  if (shownGroup == value) return;
  shownGroup = value;
  Q_EMIT changed();
}

// The lists are built anew at each read from the current flags, so a change to `inputs` shows only
// after `changed` is emitted.
QVariantList EditorContextMenu::clipboard() const { return asList(editor_menu::clipboardEntries(inputs)); }
QVariantList EditorContextMenu::links() const { return asList(editor_menu::linkEntries(inputs)); }
QVariantList EditorContextMenu::entries() const {
  return asList(editor_menu::groupEntries(shownGroup, inputs));
}

void EditorContextMenu::announce(const editor_menu::Entry& entry) {
  Q_EMIT requested(entry.key, entry.label);
  Q_EMIT unavailable(entry.label);
}

void EditorContextMenu::prepare(bool canCut, bool canCopy, bool canPaste) {
  // Hides the member of the same name: this is the target seen as EditorCommands, null when there
  // is no target or it does not offer them. The snapshot is then empty, and undo and redo are off.
  EditorCommands* owner = commands();
  captured = owner ? owner->capture() : EditorSnapshot{};
  link = EditorLink::at(captured.text, captured.start, captured.end);
  inputs.canUndo = owner && owner->canUndo();
  inputs.canRedo = owner && owner->canRedo();
  inputs.selection = captured.a() < captured.b();
  inputs.link = link.has_value();
  inputs.canCut = canCut;
  inputs.canCopy = canCopy;
  inputs.canPaste = canPaste;
  shownGroup = 0;
  Q_EMIT changed();
}

void EditorContextMenu::run(const QString& key) {
  EditorCommands* owner = commands();
  if (!owner || inputs.busy) return;
  // A body changed since the menu opened (an autosave reload, a dialog) drops the press.
  if (owner->capture().text != captured.text) return;
  // The live selection may have moved since the menu opened. It is put back before any branch, so
  // an announced entry also leaves the owner with the selection the user had.
  owner->restore(captured);
  const auto markup = editor_menu::markupFor(key);
  if (markup.kind == editor_menu::Markup::Wrap) {
    owner->apply(editor_tools::wrapMarkup(captured, markup.opening, markup.closing));
  } else if (markup.kind == editor_menu::Markup::Insert) {
    owner->apply(editor_tools::insertMarkup(captured, markup.opening));
  } else if (key == u"undo") {
    owner->undo();
  } else if (key == u"redo") {
    owner->redo();
  } else if (key == u"clear") {
    owner->apply(editor_tools::removeSelectionFormat(captured));
  } else if (key == u"ul" || key == u"ol") {
    owner->apply(editor_tools::listMarkup(captured, key == u"ol"));
  } else if (key == u"selectAll") {
    owner->selectAll();
  } else if (key == u"blackbar" || key == u"rainbow") {
    // Called with an empty text, so that the result is just the opening and closing tags. Cutting
    // the last 7 characters, the length of "</span>", leaves the opening tag to wrap the selection
    // with; this relies on the helper ending its markup that way.
    const QString opening = editor_extra_rules::extraInline(
        key == u"rainbow" ? QStringLiteral("text-rainbow") : QStringLiteral("text-forbidden"), QString());
    owner->apply(editor_tools::wrapMarkup(captured, opening.chopped(7), QStringLiteral("</span>")));
  } else if (key == u"unlink" && link) {
    // The link's markup goes, its content stays selected as before.
    const qsizetype shift = link->openEnd - link->start;
    const qsizetype contentEnd = link->start + (link->closeStart - link->openEnd);
    const auto place = [&](qsizetype offset) {
      return std::clamp<qsizetype>(offset - shift, link->start, contentEnd);
    };
    owner->apply({link->update(captured.text, link->text, link->href, true), place(captured.a()),
                  place(captured.b()), true});
  } else {
    // The key is looked up in the lists the view shows, so that the announcement carries the
    // entry's label. A clipboard key is in none of these lists and announces nothing.
    for (int g = 0; g < editor_menu::kGroups.size(); ++g)
      for (const auto& e : editor_menu::groupEntries(g, inputs))
        if (e.key == key) announce(e);
    for (const auto& e : editor_menu::linkEntries(inputs))
      if (e.key == key) announce(e);
  }
}
