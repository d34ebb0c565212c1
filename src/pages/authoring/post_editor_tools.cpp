/*
 * Turns tool keys into edits of a post's HTML source and reports the editor's state back to the
 * page. Free functions list the tools and decide which are enabled; PostEditorTools exposes those
 * lists and receives a pressed tool's key in run(). A typical edit takes a snapshot of text and
 * selection from the editor, lets a helper compute a new one and hands it back through apply(). A
 * tool that needs a choice first stores the snapshot in `captured` and emits dialogRequested;
 * insertResult(), chooseColor() or chooseFontSize() later compares that stored text with the
 * present body before using it.
 */
#include "pages/authoring/post_editor_tools.h"

#include "base/code_points.h"
#include "base/failure.h"
#include "core/editor/editor_extra_rules.h"
#include "core/editor/editor_text.h"
#include "core/editor/editor_tools.h"
#include "core/net/platform.h"
#include "ui/editor/editor_image_menu.h"
#include "ui/editor/editor_shortcuts.h"

namespace editor_page {

namespace {

// Keys and icon names are plain ASCII, so Latin-1 is enough for them; tips hold Chinese text and
// must be read as UTF-8, or they would come out garbled.
Tool tool(const char* key, const char* tip, const char* icon, const char* face = "") {
  return {QString::fromLatin1(key), QString::fromUtf8(tip), QString::fromLatin1(icon),
          QString::fromUtf8(face)};
}

// The pointers refer to string literals, which live as long as the program, so the struct owns
// nothing and can be copied freely.
struct Wrap {
  const char* opening;
  const char* closing;
  const char* placeholder;  // on the desktop toolbar; the sheet and shortcuts use "文字"
};

// Built on the first call and kept for the whole run, so the iterators that run() takes into it
// stay valid. A key listed here needs no branch of its own in run(), and offers() finds it here
// too.
const QHash<QString, Wrap>& wraps() {
  static const QHash<QString, Wrap> table{
      {"bold", {"<strong>", "</strong>", "加粗文字"}},
      {"italic", {"<em>", "</em>", "斜体文字"}},
      {"underline", {"<u>", "</u>", "文字"}},
      {"strike", {"<del>", "</del>", "文字"}},
      {"h1", {"<h1>", "</h1>", "标题"}},
      {"h2", {"<h2>", "</h2>", "标题"}},
      {"h3", {"<h3>", "</h3>", "标题"}},
      {"paragraph", {"<p>", "</p>", "段落文字"}},
      {"quote", {"<blockquote>", "</blockquote>", "引用文字"}},
      {"inlineCode", {"<code>", "</code>", "code"}},
      {"left", {"<p style=\"text-align:left\">", "</p>", "文字"}},
      {"center", {"<p style=\"text-align:center\">", "</p>", "文字"}},
      {"right", {"<p style=\"text-align:right\">", "</p>", "文字"}},
      {"justify", {"<p style=\"text-align:justify\">", "</p>", "文字"}},
      {"sup", {"<sup>", "</sup>", "文字"}},
      {"sub", {"<sub>", "</sub>", "文字"}},
  };
  return table;
}

// Markup put in unchanged, with no closing part or placeholder. The "entities" sample is already
// escaped, so a reader of the post sees literal angle brackets and an ampersand instead of a tag.
const QHash<QString, QString>& insertions() {
  static const QHash<QString, QString> table{
      {"break", "<br>"},
      {"rule", "\n<hr>\n"},
      {"entities", "&lt;标签&gt; &amp; 文本"},
  };
  return table;
}

}  // namespace

// Both variants of the focus entry carry the same key, so run() and toolEnabled() needn't know
// which label is shown. The three headings leave the icon empty and give a text face instead.
QList<Tool> desktopTools(bool focusMode) {
  return {
      tool("undo", "撤销", "undo"),
      tool("redo", "重做", "redo"),
      tool("bold", "加粗", "format_bold"),
      tool("italic", "斜体", "format_italic"),
      tool("underline", "下划线", "format_underlined"),
      tool("strike", "删除线", "strikethrough_s"),
      tool("h1", "1级标题", "", "H1"),
      tool("h2", "2级标题", "", "H2"),
      tool("h3", "3级标题", "", "H3"),
      tool("paragraph", "段落", "notes"),
      tool("break", "插入换行", "keyboard_return"),
      tool("ul", "无序列表", "format_list_bulleted"),
      tool("ol", "有序列表", "format_list_numbered"),
      tool("quote", "引用", "format_quote"),
      tool("link", "编辑/插入链接", "link"),
      tool("upload", "上传正文图片", "image"),
      tool("embed", "插入网络图片", "add_photo_alternate"),
      tool("downloadCard", "插入下载卡片模板", "cloud_download"),
      tool("externalLink", "插入外部链接", "open_in_browser"),
      tool("table", "插入表格", "table_chart"),
      tool("inlineCode", "行内代码", "code"),
      tool("code", "插入代码块", "data_object"),
      tool("rule", "水平分隔线", "horizontal_rule"),
      tool("fontSize", "正文字号", "format_size"),
      tool("fontFamily", "字体", "font_download"),
      tool("lineHeight", "段落行高", "format_line_spacing"),
      tool("emoji", "表情", "emoji_emotions"),
      tool("special", "特殊字符", "emoji_symbols"),
      tool("rainbow", "彩虹文字", "palette"),
      tool("blackbar", "黑幕文字", "rectangle"),
      tool("collapse", "折叠内容", "unfold_less"),
      tool("randomFileName", "随机文件名", "shuffle"),
      tool("poll", "插入投票", "poll"),
      tool("lottery", "插入抽奖", "card_giftcard"),
      tool("color", "文字颜色", "format_color_text"),
      tool("background", "文字背景色", "format_color_fill"),
      tool("left", "左对齐", "format_align_left"),
      tool("center", "居中", "format_align_center"),
      tool("right", "右对齐", "format_align_right"),
      tool("justify", "两端对齐", "format_align_justify"),
      tool("sup", "上标", "superscript"),
      tool("sub", "下标", "subscript"),
      tool("indent", "增加缩进", "format_indent_increase"),
      tool("outdent", "减少缩进", "format_indent_decrease"),
      tool("clear", "清除选区格式", "format_clear"),
      tool("entities", "HTML特殊字符", "text_fields"),
      tool("date", "插入当前日期", "today"),
      tool("find", "查找与替换", "find_replace"),
      tool("selectAll", "全选正文", "select_all"),
      focusMode ? tool("focus", "退出专注编辑", "fullscreen_exit") : tool("focus", "专注编辑", "fullscreen"),
      tool("export", "打印/导出 HTML", "print"),
      tool("help", "工具说明", "help_outline"),
      tool("smaller", "减小编辑字号", "text_decrease"),
      tool("larger", "增大编辑字号", "text_increase")};
}

// "boldPlain" and "italicPlain" produce the same tags as "bold" and "italic", but run() wraps them
// with the general placeholder 文字 instead of the desktop's own wording.
QList<Tool> mobileTools() {
  return {tool("undo", "撤销", "undo"),
          tool("redo", "重做", "redo"),
          tool("boldPlain", "加粗", "format_bold"),
          tool("italicPlain", "斜体", "format_italic"),
          tool("link", "链接", "link"),
          tool("upload", "上传图片", "image"),
          tool("downloadCard", "下载卡片", "cloud_download"),
          tool("sheet", "更多排版", "tune")};
}

// Takes no focus flag: the focus tile keeps one label in both modes, which is why the property
// made from this list can be CONSTANT. Its zoom tiles use the keys "zoomOut" and "zoomIn", which
// run() treats like "smaller" and "larger".
QList<Tool> sheetTiles() {
  return {tool("underline", "下划线", "format_underlined"),
          tool("strike", "删除线", "strikethrough_s"),
          tool("h1", "1级标题", "title"),
          tool("h2", "2级标题", "title"),
          tool("h3", "3级标题", "title"),
          tool("paragraph", "段落", "notes"),
          tool("break", "换行", "keyboard_return"),
          tool("ul", "无序列表", "format_list_bulleted"),
          tool("ol", "有序列表", "format_list_numbered"),
          tool("quote", "引用", "format_quote"),
          tool("embed", "网络图片", "add_photo_alternate"),
          tool("externalLink", "外部链接", "open_in_browser"),
          tool("table", "表格", "table_chart"),
          tool("inlineCode", "行内代码", "code"),
          tool("code", "代码块", "data_object"),
          tool("rule", "分隔线", "horizontal_rule"),
          tool("fontSize", "正文字号", "format_size"),
          tool("fontFamily", "字体", "font_download"),
          tool("lineHeight", "段落行高", "format_line_spacing"),
          tool("emoji", "表情", "emoji_emotions"),
          tool("special", "特殊字符", "emoji_symbols"),
          tool("rainbow", "彩虹文字", "palette"),
          tool("blackbar", "黑幕文字", "rectangle"),
          tool("collapse", "折叠内容", "unfold_less"),
          tool("randomFileName", "随机文件名", "shuffle"),
          tool("poll", "投票", "poll"),
          tool("lottery", "抽奖", "card_giftcard"),
          tool("color", "文字颜色", "format_color_text"),
          tool("background", "背景色", "format_color_fill"),
          tool("left", "左对齐", "format_align_left"),
          tool("center", "居中", "format_align_center"),
          tool("right", "右对齐", "format_align_right"),
          tool("justify", "两端对齐", "format_align_justify"),
          tool("sup", "上标", "superscript"),
          tool("sub", "下标", "subscript"),
          tool("indent", "增加缩进", "format_indent_increase"),
          tool("outdent", "减少缩进", "format_indent_decrease"),
          tool("clear", "清除格式", "format_clear"),
          tool("find", "查找替换", "find_replace"),
          tool("selectAll", "全选正文", "select_all"),
          tool("focus", "专注编辑", "fullscreen"),
          tool("export", "导出 HTML", "file_download"),
          tool("help", "工具说明", "help_outline"),
          tool("zoomOut", "编辑字缩小", "text_decrease"),
          tool("zoomIn", "编辑字放大", "text_increase")};
}

// Busy wins over everything, even undo. The size comparisons are strict, so "smaller" goes off
// exactly at the minimum and "larger" exactly at the maximum. A key without a rule here is enabled
// whenever the editor is free.
bool toolEnabled(const QString& key, bool busy, bool canUndo, bool canRedo, double fontSize) {
  if (busy) return false;
  if (key == u"undo") return canUndo;
  if (key == u"redo") return canRedo;
  if (key == u"smaller") return fontSize > DraftRecord::minFontSize;
  if (key == u"larger") return fontSize < DraftRecord::maxFontSize;
  return true;
}

// Shifts the UTC clock by a fixed eight hours and prints the shifted day, so the machine's own
// time zone has no influence. For example, 16:30 UTC on the 1st becomes 00:30 on the 2nd, and the
// 2nd is returned.
QString shanghaiDate(const QDateTime& moment) {
  return moment.toUTC().addSecs(8 * 3600).toString(QStringLiteral("yyyy-MM-dd"));
}

qsizetype codePoints(const QString& text) { return code_points::count(text); }

// Keeps `points` equal to the code points of `counted`. It finds the unchanged head and tail, then
// adds the count of the new middle and subtracts that of the old one. From "abcd" to "abXYcd",
// head and tail are both 2, the middles count 2 and 0, and 4 becomes 6.
qsizetype CodePointCount::of(const QString& text, const std::optional<VisibleChange>& known) {
  // QString shares its buffer between copies, and `counted` holds one of them, so the same address
  // and length prove the same text without reading it. The stored revision is left alone here; if
  // it falls behind, the next call compares the texts instead.
  if (text.size() == counted.size() && text.constData() == counted.constData()) return points;
  qsizetype head = 0, tail = 0;
  // A reported change is used only if it follows directly on the counted revision, its ranges fit
  // both texts and equally much text remains after it in each. If one report was missed, its
  // positions would refer to some other text and the running count would drift.
  if (known && countedRevision && *countedRevision + 1 == known->revision && known->oldTo <= counted.size() &&
      known->newTo <= text.size() && counted.size() - known->oldTo == text.size() - known->newTo) {
    // The view says where the text changed since it was counted.
    head = known->from;
    tail = text.size() - known->newTo;
  } else {
    // The suffix is sought only behind the prefix, so the two can't overlap. From "aa" to "aaa"
    // the prefix is 2 and the suffix 0, leaving one new character; measured over the full texts
    // the suffix would also be 2 and the middle would get a negative length.
    head = editor_text::commonPrefix(counted, text);
    tail = editor_text::commonSuffix(QStringView(counted).mid(head), QStringView(text).mid(head));
  }
  // Without a report the revision is forgotten. Otherwise a later visible change could be applied
  // to a count taken from HTML source.
  countedRevision = known ? std::optional<quint64>(known->revision) : std::nullopt;
  // A surrogate pair is counted whole: the window never cuts one.
  if (head > 0 && text[head - 1].isHighSurrogate()) --head;
  // A tail that starts with a low surrogate gives it up to the middle, where its high half lies.
  // The head does the same in reverse: if one emoji replaces another with the same high surrogate,
  // head drops from 1 to 0 and each middle holds one whole pair, so the count stays the same.
  if (tail > 0 && text[text.size() - tail].isLowSurrogate()) --tail;
  points += code_points::count(QStringView(text).mid(head, text.size() - tail - head)) -
            code_points::count(QStringView(counted).mid(head, counted.size() - tail - head));
  // This shares the buffer instead of copying the characters, and it is what lets the address test
  // at the top succeed when the same text comes again.
  counted = text;
  return points;
}

// Works on a copy because replace() changes the string in place. Only the symbol is exchanged and
// the plus sign after it stays, so with a label of "Ctrl" the text "⌘+S" becomes "Ctrl+S".
QString withPlatformKeys(const QString& text) {
  QString out = text;
  return out.replace(QStringLiteral("⌘"), platform::primaryModifierLabel());
}

}  // namespace editor_page

namespace {
// Turns each tool into a map so that QML can read its fields by name; the page depends on these
// four names.
QVariantList asList(const QList<editor_page::Tool>& tools) {
  QVariantList list;
  for (const auto& t : tools)
    list << QVariantMap{{"key", t.key}, {"tip", t.tip}, {"icon", t.icon}, {"face", t.face}};
  return list;
}
}  // namespace

PostEditorTools::PostEditorTools(QObject* parent) : QObject(parent) {}

// The old editor is disconnected first, or its changes would keep refreshing this object.
// editorChanged() is then called by hand, since a newly set editor has not signalled anything yet.
// Null is allowed and leaves no disabled tools and the lists of the normal mode. `owner` also
// turns null by itself when the editor is destroyed, so the methods below test it before use.
void PostEditorTools::setEditor(PostEditorState* value) {
  if (owner == value) return;
  if (owner) disconnect(owner, nullptr, this, nullptr);
  owner = value;
  if (owner) connect(owner, &PostEditorState::changed, this, &PostEditorTools::editorChanged);
  editorChanged();
}

void PostEditorTools::editorChanged() {
  // The lists change only with the focus mode (a tool's label), their tools' states with what
  // enables them: neither at a keystroke, so the toolbar keeps its buttons.
  const bool focus = owner && owner->focusMode();
  if (focus != listsFocused) {
    // Stored before the signal goes out, because a listener reads desktopTools() at once and that
    // builds its labels from this field. The same order holds for `disabledNow` below.
    listsFocused = focus;
    Q_EMIT toolsChanged();
  }
  // Holds only disabled keys, so a missing key means enabled. "undo" and other keys found in both
  // lists simply set the same entry twice. Comparing the finished map with the last one keeps
  // toolStateChanged silent while typing changes nothing about the tools.
  QVariantMap disabled;
  if (owner)
    for (const QList<editor_page::Tool>& tools :
         {editor_page::desktopTools(focus), editor_page::mobileTools()})
      for (const editor_page::Tool& tool : tools)
        if (!editor_page::toolEnabled(tool.key, owner->busy(), owner->canUndo(), owner->canRedo(),
                                      owner->fontSize()))
          disabled.insert(tool.key, true);
  if (disabled != disabledNow) {
    disabledNow = disabled;
    Q_EMIT toolStateChanged();
  }
  // Sent on every call, unlike the two signals above, because the status line depends on the text
  // itself.
  Q_EMIT changed();
}

// True means that the press belongs to a tool, not that an edit took place: run() may still do
// nothing, for instance without an editor.
bool PostEditorTools::shortcut(int key, int modifiers) {
  const QString tool = editor_shortcuts::toolFor(key, Qt::KeyboardModifiers(modifiers));
  if (tool.isEmpty()) return false;
  run(tool);
  return true;
}

// Uses the stored focus flag instead of asking the editor, so the list read always matches the
// last toolsChanged.
QVariantList PostEditorTools::desktopTools() const { return asList(editor_page::desktopTools(listsFocused)); }
QVariantList PostEditorTools::mobileTools() const { return asList(editor_page::mobileTools()); }
QVariantList PostEditorTools::sheetTiles() const { return asList(editor_page::sheetTiles()); }

QString PostEditorTools::statusLine() const {
  if (!owner) return {};
  const bool html = owner->htmlMode();
  // The count covers what the user is looking at: the source with its tags in HTML mode, only the
  // visible text otherwise.
  const QString shown = html ? owner->content() : owner->bodyView().visibleText();
  // The view's change report describes visible text, so it is withheld in HTML mode, where its
  // positions would not fit the source. The counter then finds the difference by comparing.
  const std::optional<VisibleChange> known = html ? std::nullopt : owner->bodyView().lastVisibleChange();
  return (html ? QStringLiteral("源码 ") : QStringLiteral("正文 ")) +
         QString::number(shownCount.of(shown, known)) + QStringLiteral(" 字符 · 编辑字号 ") +
         QString::number(qint64(owner->fontSize()));
}

QString PostEditorTools::modeHint() const {
  return owner && owner->htmlMode() ? QStringLiteral("代码视图 · 直接编辑 HTML")
                                    : QStringLiteral("正常模式 · 右键文字或图片打开编辑菜单");
}

QString PostEditorTools::subtitle() const {
  return editor_page::withPlatformKeys(QStringLiteral("本机草稿自动保存 · ⌘+S 保存本机 · ⌘+Enter 提交确认"));
}

QString PostEditorTools::exportText() const {
  return editor_page::withPlatformKeys(
      QStringLiteral("将当前标题和正文保存为 HTML 文件。选择“保存并打开”会用系统浏览器打开文件，再按 ⌘+P "
                     "打印或另存为 PDF。"));
}

QString PostEditorTools::saveKeys() const { return platform::primaryShortcut(QStringLiteral("S")); }
QString PostEditorTools::submitKeys() const { return platform::primaryShortcut(QStringLiteral("Return")); }

QVariantList PostEditorTools::fontSizes() const {
  QVariantList sizes;
  for (int size : editor_page::kFontSizes) sizes << size;
  return sizes;
}

QString PostEditorTools::helpText() const {
  return editor_page::withPlatformKeys(QStringLiteral(
      "正常模式：直接输入文字，选中文字后加粗、改字号或调整颜色。上传正文图片会插入到原先光标处，右键图片可以"
      "更换、改说明、尺寸、链接或删除。\n\n"
      "HTML "
      "源码：点击按钮切换代码视图。切换会保留原有图片、排版与网站组件；不支持直接显示的复杂组件会以卡片保留。"
      "\n\n"
      "资源：下载链接包含标题、上传时间、来源、提取码、解压码和多个地址；外部链接由官网解析为嵌入组件。表格卡"
      "片可点击编辑。\n\n"
      "扩展：表情、特殊字符、折叠内容、彩虹文字、黑幕文字、随机文件名、投票与抽奖。投票管理需要官网权限；创建"
      "前会再次确认。\n\n"
      "撤销与重做支持工具栏和 ⌘+Z / ⌘+Shift+Z。⌘+B 加粗，⌘+I 斜体，⌘+U 下划线，⌘+F 查找替换。\n\n"
      "实时预览可独立用鼠标滚轮查看长文章。专注编辑收起标题和投稿资料。打印会导出安全的 HTML "
      "文件，并可在系统浏览器中按 ⌘+P 打印。\n\n"
      "本机草稿自动保存。只有点击提交并确认后才会提交网站。"));
}

void PostEditorTools::apply(const EditorSnapshot& snapshot) {
  if (owner) owner->applySnapshot(snapshot);
}

EditorSnapshot PostEditorTools::capture() const {
  return owner ? owner->captureSnapshot() : EditorSnapshot{};
}

// Brings back the selection only, never the text. The offsets mean something only in the text they
// were taken from, so nothing happens once the body differs. They count in the source, which is
// why the visual view is asked to select by source position.
void PostEditorTools::restore(const EditorSnapshot& snapshot) {
  if (!owner || snapshot.text != owner->content()) return;
  if (owner->htmlMode())
    owner->showSelection(snapshot.start, snapshot.end);
  else
    owner->bodyView().selectSource(snapshot.start, snapshot.end);
}

void PostEditorTools::undo() {
  if (owner) owner->undoEdit(false);
}
void PostEditorTools::redo() {
  if (owner) owner->undoEdit(true);
}
bool PostEditorTools::canUndo() const { return owner && owner->canUndo(); }
bool PostEditorTools::canRedo() const { return owner && owner->canRedo(); }

// Translates the menu's key first and falls back to the key itself: "webImage" runs "embed", while
// "bold" stays "bold". The label is used only in the message for a tool that isn't offered.
void PostEditorTools::runFromMenu(const QString& key, const QString& label) {
  if (!owner) return;
  // The body menu names some tools its own way.
  static const QHash<QString, QString> menuNames{{"webImage", "embed"},
                                                 {"download", "downloadCard"},
                                                 {"external", "externalLink"},
                                                 {"codeBlock", "code"},
                                                 {"font", "fontFamily"}};
  const QString tool = menuNames.value(key, key);
  if (offers(tool)) return run(tool);
  owner->showMessage(QStringLiteral("「") + label + QStringLiteral("」将随编辑器的后续版本提供"));
}

// run() treats any key it doesn't know as a dialog kind, so this list is what keeps unknown menu
// keys from reaching it. A new tool that is in neither markup table has to be added here as well,
// or the body menu will refuse it.
bool PostEditorTools::offers(const QString& key) const {
  static const QStringList own{"boldPlain", "italicPlain", "undo",    "redo",   "ul",        "ol",
                               "indent",    "outdent",     "clear",   "date",   "selectAll", "focus",
                               "smaller",   "larger",      "zoomOut", "zoomIn", "upload",    "rainbow",
                               "blackbar",  "find",        "help",    "export", "color",     "background",
                               "fontSize",  "sheet"};
  // The rest open the editor's block dialogs.
  static const QStringList dialogs{
      "link",  "embed",   "downloadCard", "externalLink",   "table", "code",    "fontFamily", "lineHeight",
      "emoji", "special", "collapse",     "randomFileName", "poll",  "lottery", "imageEdit",  "ai"};
  if (dialogs.contains(key)) return true;
  return own.contains(key) || editor_page::wraps().contains(key) || editor_page::insertions().contains(key);
}

void PostEditorTools::wrap(const QString& opening, const QString& closing, const QString& placeholder) {
  if (owner) apply(editor_tools::wrapMarkup(owner->captureSnapshot(), opening, closing, placeholder));
}

void PostEditorTools::insert(const QString& markup) {
  if (owner) apply(editor_tools::insertMarkup(owner->captureSnapshot(), markup));
}

// Any kind other than "rainbow" gets the blackbar class. The selected text is read from the same
// snapshot that the markup is inserted into, so both refer to the same place.
void PostEditorTools::extraInline(const QString& kind) {
  if (!owner) return;
  const EditorSnapshot at = owner->captureSnapshot();
  QString selected = at.text.mid(at.a(), at.b() - at.a());
  // An empty selection gets sample text, since an element without content would leave nothing to
  // see or to type over.
  if (selected.isEmpty()) selected = QStringLiteral("文字");
  const QString name = kind == u"rainbow" ? QStringLiteral("text-rainbow") : QStringLiteral("text-forbidden");
  apply(editor_tools::insertMarkup(at, editor_extra_rules::extraInline(name, selected)));
}

void PostEditorTools::captureForDialog() {
  if (owner) captured = owner->captureSnapshot();
}

// Compares texts, not revisions, so an edit that was undone in the meantime counts as no change
// and the original selection is still used. If the text really differs, the old offsets could land
// inside other markup, so the present selection takes their place and the dialog's result is not
// lost.
void PostEditorTools::insertResult(const QString& markup) {
  if (!owner) return;
  const EditorSnapshot now = owner->captureSnapshot();
  const EditorSnapshot at = captured && captured->text == now.text ? *captured : now;
  apply(editor_tools::insertMarkup(at, markup));
}

void PostEditorTools::chooseColor(const QString& color, bool background) {
  // Needs a snapshot that run() captured when the chooser opened; without one nothing happens.
  if (!owner || !captured || captured->text != owner->content()) return;
  // With background true, "#e05252" gives the style background-color:#e05252; with false it gives
  // color:#e05252.
  const QString opening = QStringLiteral("<span style=\"") +
                          (background ? QStringLiteral("background-color") : QStringLiteral("color")) +
                          QStringLiteral(":") + color + QStringLiteral("\">");
  apply(editor_tools::wrapMarkup(*captured, opening, QStringLiteral("</span>"), QStringLiteral("文字")));
}

void PostEditorTools::chooseFontSize(int size) {
  if (!owner || !captured || captured->text != owner->content()) return;
  const QString opening =
      QStringLiteral("<span style=\"font-size:") + QString::number(size) + QStringLiteral("px\">");
  apply(editor_tools::wrapMarkup(*captured, opening, QStringLiteral("</span>"),
                                 QStringLiteral("调整字号的文字")));
}

// The two modes count differently: source offsets include the tags, visible offsets don't. Each
// branch therefore takes its end from the text it selects in.
void PostEditorTools::selectAll() {
  if (!owner) return;
  if (owner->htmlMode()) {
    owner->showSelection(0, owner->content().size());
  } else {
    BodyView& view = owner->bodyView();
    view.selectVisible(0, view.visibleText().size());
  }
  Q_EMIT owner->focusRequested();
}

// Looks the key up in the two markup tables first, then among the commands carried out here, and
// treats whatever is left as a dialog or chooser. Because of that last step, a misspelt key
// doesn't fail but is announced as a dialog kind.
void PostEditorTools::run(const QString& key, bool fromSheet) {
  if (!owner) return;
  // This local name hides the wrap() method, so calls to the method below have to be written with
  // `this`.
  const auto wrap = editor_page::wraps().constFind(key);
  if (wrap != editor_page::wraps().constEnd()) {
    this->wrap(QString::fromUtf8(wrap->opening), QString::fromUtf8(wrap->closing),
               fromSheet ? QStringLiteral("文字") : QString::fromUtf8(wrap->placeholder));
    return;
  }
  const auto insertion = editor_page::insertions().constFind(key);
  if (insertion != editor_page::insertions().constEnd()) return insert(*insertion);
  if (key == u"boldPlain") return this->wrap(QStringLiteral("<strong>"), QStringLiteral("</strong>"));
  if (key == u"italicPlain") return this->wrap(QStringLiteral("<em>"), QStringLiteral("</em>"));
  if (key == u"undo") return owner->undoEdit(false);
  if (key == u"redo") return owner->undoEdit(true);
  // One helper serves both list kinds, and one serves both indent directions; the flag is true for
  // the numbered list and for outdent.
  if (key == u"ul" || key == u"ol")
    return apply(editor_tools::listMarkup(owner->captureSnapshot(), key == u"ol"));
  if (key == u"indent" || key == u"outdent")
    return apply(editor_tools::indentSource(owner->captureSnapshot(), key == u"outdent"));
  if (key == u"clear") {
    const EditorSnapshot at = owner->captureSnapshot();
    // With nothing selected, the toolbar and the shortcuts stop here with a message and leave the
    // body alone. From the sheet the snapshot goes on to the helper regardless.
    if (at.a() == at.b() && !fromSheet)
      return owner->showMessage(QStringLiteral("请先选择需要清除格式的正文"));
    return apply(editor_tools::removeSelectionFormat(at));
  }
  if (key == u"date") return insert(editor_page::shanghaiDate(QDateTime::currentDateTimeUtc()));
  if (key == u"selectAll") return selectAll();
  if (key == u"focus") return owner->setFocusMode(!owner->focusMode());
  if (key == u"smaller" || key == u"zoomOut") return owner->zoom(-1);
  if (key == u"larger" || key == u"zoomIn") return owner->zoom(1);
  if (key == u"upload") return owner->uploadImage(false);
  if (key == u"rainbow" || key == u"blackbar") return extraInline(key);
  // The rest open a chooser or dialog over the body as it is now.
  captureForDialog();
  // The snapshot has to be taken before this signal, since opening a dialog can move the focus and
  // its answer relies on `captured`. The empty option means that the dialog works on the
  // selection, not on a given range.
  Q_EMIT dialogRequested(key, {});
}

// The signed-in user is compared with the editor's owner on each call, so these edits stop when
// the account changes while the editor stays open.
bool PostEditorTools::editable() const {
  return owner && !owner->busy() && owner->appState() && owner->appState()->uid() == owner->ownerUid();
}

QVariantList PostEditorTools::imageMenuEntries(const QString& slice) const {
  return editor_image_menu::entries(slice);
}

QString PostEditorTools::imageAddress(const QString& slice) const {
  return editor_image_menu::address(slice);
}

// Deleting is a replacement of the picture's range with empty text.
void PostEditorTools::deleteImage(int start, int end, const QString& body) {
  if (editable()) editor_image_menu::replace(*this, start, end, {}, body);
}

// An empty result from toggledBlur() leaves the body as it is. A FormatError is turned into a
// message here, because QML calls this method and an exception must not travel out through Qt.
void PostEditorTools::toggleImageBlur(int start, int end, const QString& slice, const QString& body) {
  if (!editable()) return;
  try {
    if (const auto flipped = editor_image_menu::toggledBlur(slice))
      editor_image_menu::replace(*this, start, end, *flipped, body);
  } catch (const FormatError& error) {
    owner->showMessage(error.message());
  }
}

// Only opens a dialog, so a free editor is enough and the account isn't checked. The range travels
// in the option; no snapshot is captured here.
void PostEditorTools::editImage(int start, int end, const QString& section) {
  if (!owner || owner->busy()) return;
  Q_EMIT dialogRequested(QStringLiteral("imageEdit"), {{"start", start}, {"end", end}, {"section", section}});
}

// Recognises a component by how its markup begins. The table tag is matched in any letter case, as
// HTML allows, while the bracketed codes must match exactly.
void PostEditorTools::editComponent(int start, int end, const QString& markup) {
  if (!owner || owner->busy()) return;
  const QVariantMap range{{"start", start}, {"end", end}};
  if (markup.startsWith(QLatin1String("<table"), Qt::CaseInsensitive))
    return Q_EMIT dialogRequested(QStringLiteral("table"), range);
  // The closing bracket is left out of the test so that a code with attributes after its name
  // matches too.
  if (markup.startsWith(QLatin1String("[dlbox")))
    return Q_EMIT dialogRequested(QStringLiteral("downloadCard"), range);
  // Both ends are required: a piece that opens with the code but has other text after the closing
  // part falls through to the message below.
  if (markup.startsWith(QLatin1String("[iframe]")) && markup.endsWith(QLatin1String("[/iframe]")))
    return Q_EMIT dialogRequested(QStringLiteral("externalLink"), range);
  owner->showMessage(QStringLiteral("该网站组件已原样保留；可选中后重新插入，或切换 HTML 源码精确编辑"));
}
