#include "ui/editor/visual_editor_session.h"

#include "base/failure.h"
#include "core/editor/editor_extra_rules.h"
#include "core/editor/editor_tools.h"
#include "core/html/dom.h"
#include "ui/editor/visual_editor_surface.h"

VisualEditorSession::VisualEditorSession(QObject* parent) : QObject(parent) {}

VisualEditorSession::~VisualEditorSession() = default;

void VisualEditorSession::setSurface(VisualEditorSurface* value) {
  if (view == value) return;
  if (view) disconnect(view, nullptr, this, nullptr);
  view = value;
  if (view) connect(view, &VisualEditorSurface::edited, this, &VisualEditorSession::typed);
  Q_EMIT surfaceChanged();
}

void VisualEditorSession::open(const QString& source) {
  if (!view) return;
  view->load(source, 0, 0);
  history = std::make_unique<EditorHistory>(capture());
  Q_EMIT historyChanged();
}

EditorSnapshot VisualEditorSession::capture() const {
  if (!view) return {};
  const QVariantMap selection = view->sourceSelection();
  return {view->source(), selection.value("start").toInt(), selection.value("end").toInt(), true};
}

void VisualEditorSession::typed() {
  if (!history) return;
  const auto& value = view->controller().value();
  history->record({view->source(), view->controller().sourceOffset(value.base),
                   view->controller().sourceOffset(value.extent), true},
                  true);
  Q_EMIT historyChanged();
}

void VisualEditorSession::show(const EditorSnapshot& snapshot) {
  view->load(snapshot.text, int(snapshot.a()), int(snapshot.b()));
}

void VisualEditorSession::apply(const EditorSnapshot& snapshot) {
  if (!history || !view) return;
  if (snapshot.text.size() > VisualHtmlController::kMaxSource) {
    Q_EMIT message(QStringLiteral("正文请控制在100万字符以内"));
    return;
  }
  history->current = capture();
  history->record(snapshot);
  show(snapshot);
  Q_EMIT historyChanged();
}

void VisualEditorSession::wrap(const QString& opening, const QString& closing) {
  apply(editor_tools::wrapMarkup(capture(), opening, closing));
}

void VisualEditorSession::insert(const QString& markup) {
  apply(editor_tools::insertMarkup(capture(), markup));
}

void VisualEditorSession::clearFormat() { apply(editor_tools::removeSelectionFormat(capture())); }

void VisualEditorSession::undo() {
  if (!history || !view) return;
  history->current = capture();
  if (const auto snapshot = history->undo()) show(*snapshot);
  Q_EMIT historyChanged();
}

void VisualEditorSession::redo() {
  if (!history || !view) return;
  history->current = capture();
  if (const auto snapshot = history->redo()) show(*snapshot);
  Q_EMIT historyChanged();
}

void VisualEditorSession::restore(const EditorSnapshot& snapshot) {
  if (!view || snapshot.text != view->source()) return;
  view->select(int(snapshot.start), int(snapshot.end));
}

void VisualEditorSession::selectAll() {
  if (view) view->selectVisible(0, int(view->controller().value().text.size()));
}

namespace {
// The first img element of an image atom's slice, parsed once per question.
std::optional<std::pair<QString, bool>> imageOf(const QString& slice) {
  try {
    const auto fragment = html::parseFragment(slice);
    if (const html::Node* image = fragment->querySelector(u"img"))
      return std::pair{image->attribute(u"src"), image->hasClass(u"blur-img")};
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
}  // namespace

QVariantList VisualEditorSession::imageMenuEntries(const QString& slice) const {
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
  add("blur", image->second ? QStringLiteral("取消正文模糊") : QStringLiteral("正文模糊显示"), "blur_on");
  add("settings", QStringLiteral("全部图片设置"), "tune");
  add("delete", QStringLiteral("删除图片"), "delete");
  return entries;
}

QString VisualEditorSession::imageAddress(const QString& slice) const {
  const auto image = imageOf(slice);
  return image ? image->first : QString();
}

void VisualEditorSession::replaceRange(int start, int end, const QString& text, const QString& body) {
  if (!view || view->source() != body || start < 0 || end > body.size() || start > end) return;
  const qsizetype caret = start + text.size();
  apply({body.left(start) + text + body.mid(end), caret, caret, true});
}

void VisualEditorSession::deleteImage(int start, int end, const QString& body) {
  replaceRange(start, end, {}, body);
}

void VisualEditorSession::toggleImageBlur(int start, int end, const QString& slice, const QString& body) {
  const auto image = imageOf(slice);
  if (!image) return;
  try {
    replaceRange(start, end, editor_extra_rules::extraToggleImageBlur(slice, !image->second), body);
  } catch (const FormatError& error) {
    Q_EMIT message(error.message());
  }
}
