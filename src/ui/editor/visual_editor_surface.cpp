#include "ui/editor/visual_editor_surface.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "look/line_pitch.h"
#include "ui/editor/visual_text_objects.h"

namespace {

QTextCharFormat charFormat(const VisualStyle& style) {
  QTextCharFormat format;
  if (style.size) {
    QFont font;
    font.setPixelSize(int(std::lround(*style.size)));
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
  }
  if (style.weight) format.setFontWeight(*style.weight);
  if (style.italic) format.setFontItalic(*style.italic);
  if (style.decoration) {
    format.setFontUnderline(*style.decoration == TextDecoration::Underline);
    format.setFontStrikeOut(*style.decoration == TextDecoration::LineThrough);
  }
  if (style.color) format.setForeground(QColor::fromRgba(*style.color));
  if (style.background) {
    format.setBackground(QColor::fromRgba(*style.background));
    // Code keeps its light background in the dark theme too: its text stays dark on it.
    if (!style.color) format.setForeground(QColor(0x1D1B20));
  }
  if (style.family) format.setFontFamilies(QStringList{*style.family} + style.fallbacks);
  return format;
}

}  // namespace

VisualEditorSurface::VisualEditorSurface(QObject* parent) : QObject(parent) {
  objects = new VisualTextObjects([this](const QString& address) { redrawImage(address); }, this);
  model.onMessage = [this](const QString& text) { Q_EMIT message(text); };
}

VisualEditorSurface::~VisualEditorSurface() = default;

void VisualEditorSurface::setTextEdit(QQuickItem* item) {
  if (edit == item) return;
  if (doc) disconnect(doc, nullptr, this, nullptr);
  edit = item;
  doc = nullptr;
  attach();
  Q_EMIT textEditChanged();
}

void VisualEditorSurface::attach() {
  if (!edit) return;
  auto* quickDocument = edit->property("textDocument").value<QQuickTextDocument*>();
  if (!quickDocument) return;
  doc = quickDocument->textDocument();
  // The field builds its drawing only for the lines in view once it watches the viewport, which
  // it turns on by itself only for a long text given through its `text`: this one is written
  // through the document, and without it every change would draw the whole body again.
  edit->setFlag(QQuickItem::ItemObservesViewport);
  doc->setUndoRedoEnabled(false);
  doc->documentLayout()->registerHandler(visual_objects::kObjectType, objects);
  connect(doc, &QTextDocument::contentsChange, this, &VisualEditorSurface::onContentsChange);
  connect(edit, &QQuickItem::widthChanged, this, [this] {
    if (fillDeferred && edit && edit->width() >= kLeastWidth) fillAll();
  });
  fillAll();
}

QTextDocument* VisualEditorSurface::document() const { return doc; }

int VisualEditorSurface::objectDraws() const { return objects->draws(); }

void VisualEditorSurface::setWindowWidth(double value) {
  if (window == value) return;
  const double before = objectWidth();
  window = value;
  Q_EMIT layoutChanged();
  if (objectWidth() != before) fillAll();
}

void VisualEditorSurface::setLineHeight(double value) {
  if (linePixels == value) return;
  linePixels = value;
  if (doc) {
    patching = true;
    applyLineHeights(0, doc->characterCount() - 1);
    patching = false;
  }
  Q_EMIT layoutChanged();
}

double VisualEditorSurface::objectWidth() const {
  return window < 700 ? std::clamp(window - 112, 100.0, 280.0) : 280.0;
}

void VisualEditorSurface::load(const QString& source, int start, int end) {
  // A tool's edit, an undo or a reload of the same body changes a small window of a long text:
  // only the stretch the model says changed is drawn again.
  const bool patchable = doc && shownKnown && !fillDeferred && shown == model.value().text;
  model.load(source, start < 0 ? std::nullopt : std::optional<qsizetype>(start),
             end < 0 ? std::nullopt : std::optional<qsizetype>(end));
  if (patchable) {
    const VisualChange& change = model.lastChange();
    if (!change.empty()) patch(change.from, change.oldTo, change.newTo);
    restoreSelection();
  } else {
    fillAll();
  }
  Q_EMIT sourceChanged();
}

QVariantMap VisualEditorSurface::sourceSelection() const {
  if (!edit) return {{"start", 0}, {"end", 0}};
  const int start = edit->property("selectionStart").toInt(), end = edit->property("selectionEnd").toInt();
  const int cursor = edit->property("cursorPosition").toInt();
  // The cursor end of the selection stays the second bound, so a backwards selection keeps its
  // direction.
  const int anchor = cursor == start ? end : start;
  return {{"start", int(model.sourceOffset(anchor))}, {"end", int(model.sourceOffset(cursor))}};
}

void VisualEditorSurface::select(int start, int end) {
  selectVisible(int(model.visibleOffset(start)), int(model.visibleOffset(end)));
}

void VisualEditorSurface::selectVisible(int from, int to) {
  auto value = model.value();
  value.base = from;
  value.extent = to;
  model.setValue(value);
  restoreSelection();
}

void VisualEditorSurface::type(const QString& visible, int base, int extent) {
  VisualHtmlController::Value next;
  next.text = visible;
  next.base = base;
  next.extent = extent;
  const QString before = model.source();
  model.setValue(next);
  fillAll();
  if (model.source() != before) {
    Q_EMIT edited();
    Q_EMIT sourceChanged();
  }
}

const QTextCharFormat& VisualEditorSurface::formatOf(int style) {
  const auto& styles = model.layout().styles;
  while (formats.size() < styles.size()) formats.push_back(charFormat(styles[formats.size()]));
  return formats[std::size_t(style)];
}

void VisualEditorSurface::render(QTextCursor& cursor, qsizetype from, qsizetype to) {
  const VisualLayout& layout = model.layout();
  for (std::size_t i = layout.runEndingAtOrAfter(from + 1); i < layout.runs.size(); ++i) {
    const VisualRun& run = layout.runs[i];
    if (run.vstart >= to) break;
    if (run.isObject()) {
      cursor.insertText(
          QString(kObjectCharacter),
          visual_objects::objectFormat(layout.objects[std::size_t(run.object)], run.kind, objectWidth()));
      continue;
    }
    const qsizetype a = std::max(from, run.vstart), b = std::min(to, run.vend());
    if (a < b) cursor.insertText(layout.visible.mid(a, b - a), formatOf(run.style));
  }
}

void VisualEditorSurface::fillAll() {
  if (!doc) return;
  fillDeferred = edit && edit->width() < kLeastWidth;
  if (fillDeferred) {
    shownKnown = false;
    return;
  }
  ++fillCount;
  patching = true;
  formats.clear();
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  cursor.setBlockCharFormat({});
  cursor.setCharFormat({});
  // Every line the text makes takes the line height of the block it starts in.
  cursor.setBlockFormat(line_pitch::format(linePixels, line_pitch::Hold::AtLeast));
  render(cursor, 0, model.value().text.size());
  applyLineHeights(0, doc->characterCount() - 1);
  cursor.endEditBlock();
  patching = false;
  shown = model.value().text;
  shownKnown = true;
  restoreSelection();
}

QString VisualEditorSurface::documentText(int from, int to) const {
  QTextCursor cursor(doc);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

void VisualEditorSurface::onContentsChange(int position, int removed, int added) {
  if (patching || !doc) return;
  const qsizetype length = doc->characterCount() - 1;
  // A relayout (an input method's pre-edit text, say) reports whole blocks, the document's final
  // separator included: that one is not part of the text.
  if (position + added > length) {
    const qsizetype over = position + added - length;
    added -= int(over);
    removed = std::max(0, removed - int(over));
  }
  QString now;
  // The model's text is the one the document showed before this change (they share it): the
  // model then compares only the stretch the document changed.
  std::optional<VisualChange> changed;
  if (shownKnown && shown.size() == model.value().text.size() &&
      shown.constData() == model.value().text.constData())
    changed = VisualChange{position, position + removed, position + added};
  if (shownKnown && shown.size() - removed + added == length) {
    // Built in one allocation: the text is a million characters long.
    const QString typed = documentText(position, position + added);
    now.reserve(length);
    now.append(QStringView(shown).left(position))
        .append(typed)
        .append(QStringView(shown).mid(position + removed));
  } else {
    now = documentText(0, int(length));
    changed.reset();
  }
  shown = now;
  shownKnown = true;
  dirtyFrom = dirtyFrom < 0 ? position : std::min<qsizetype>(dirtyFrom, position);
  dirtyTo = std::max<qsizetype>(dirtyTo, position + added);

  VisualHtmlController::Value next;
  next.text = std::move(now);
  next.base = next.extent = position + added;
  const quint64 revision = model.revision();
  const QString before = model.source();
  model.setValue(next, changed);
  if (model.revision() != revision && model.source() != before) {
    Q_EMIT edited();
    Q_EMIT sourceChanged();
  }
  // The document is patched once its own change has finished.
  if (!reconcilePending) {
    reconcilePending = true;
    QMetaObject::invokeMethod(this, &VisualEditorSurface::reconcile, Qt::QueuedConnection);
  }
}

void VisualEditorSurface::reconcile() {
  reconcilePending = false;
  if (!doc) return;
  const QString& visible = model.value().text;
  // The window where the document and the model differ, widened by what the user changed.
  qsizetype from = 0, toShown = shown.size(), toVisible = visible.size();
  if ((shown.size() == visible.size() && shown.constData() == visible.constData()) || shown == visible) {
    from = toShown = toVisible = shown.size();
    shown = visible;  // shared from here on: the next change compares no more than it changed
  } else {
    const qsizetype shorter = std::min(shown.size(), visible.size());
    while (from < shorter && shown[from] == visible[from]) ++from;
    while (toShown > from && toVisible > from && shown[toShown - 1] == visible[toVisible - 1])
      --toShown, --toVisible;
  }
  if (dirtyFrom >= 0) {
    const qsizetype dirtyEnd = std::min(dirtyTo, shown.size());
    if (from >= toShown && toVisible <= from) {
      from = std::min(dirtyFrom, shown.size());
      toShown = std::max(from, dirtyEnd);
      toVisible = toShown;
    } else {
      const qsizetype widenStart = std::min(from, std::min(dirtyFrom, shown.size()));
      const qsizetype widenEnd = std::max(toShown, dirtyEnd);
      toVisible += widenEnd - toShown;
      toShown = widenEnd;
      from = widenStart;
    }
  }
  dirtyFrom = dirtyTo = -1;
  // Typed text usually lands in the style the model gives it already (the format of the
  // character before it): then the document is left as it is, and laid out only once.
  const bool same = toShown == toVisible && QStringView(shown).mid(from, toShown - from) ==
                                                QStringView(visible).mid(from, toVisible - from);
  if ((from < toShown || from < toVisible) && !(same && drawnAsModel(from, toShown)))
    patch(from, toShown, toVisible);
  restoreSelection();
}

bool VisualEditorSurface::drawnAsModel(qsizetype from, qsizetype to) {
  const VisualLayout& layout = model.layout();
  const QTextBlock block = doc->findBlock(int(from));
  // A new line takes its height from the styles on it: drawn again.
  if (!block.isValid() || to > block.position() + block.length() - 1) return false;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const qsizetype a = std::max<qsizetype>(from, fragment.position());
    const qsizetype b = std::min<qsizetype>(to, fragment.position() + fragment.length());
    if (a >= b) continue;
    const QTextCharFormat drawn = fragment.charFormat();
    for (std::size_t i = layout.runEndingAtOrAfter(a + 1);
         i < layout.runs.size() && layout.runs[i].vstart < b; ++i) {
      const VisualRun& run = layout.runs[i];
      if (run.isObject() || formatOf(run.style) != drawn) return false;
    }
  }
  return true;
}

void VisualEditorSurface::patch(qsizetype from, qsizetype to, qsizetype visibleTo) {
  ++patchCount;
  patching = true;
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.setPosition(int(from));
  cursor.setPosition(int(to), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  render(cursor, from, visibleTo);
  applyLineHeights(int(from), int(visibleTo));
  cursor.endEditBlock();
  patching = false;
  shown = model.value().text;
  shownKnown = true;
}

double VisualEditorSurface::blockHeight(const QTextBlock& block) const {
  // A line-height style sets the pitch of the lines it is on: its factor times its text's size,
  // the tallest of a line's spans winning; the field's own least height holds below that.
  const VisualLayout& layout = model.layout();
  const qsizetype from = block.position(), to = from + std::max(1, block.length() - 1);
  double height = linePixels;
  double base = 0;
  for (std::size_t i = layout.runEndingAtOrAfter(std::min(from + 1, layout.visible.size()));
       i < layout.runs.size() && layout.runs[i].vstart < to; ++i) {
    const VisualStyle& style = layout.styles[std::size_t(layout.runs[i].style)];
    if (!style.lineHeight) continue;
    if (base <= 0) base = edit ? edit->property("font").value<QFont>().pixelSize() : 16;
    height = std::max(height, *style.lineHeight * (style.size ? *style.size : std::max(base, 1.0)));
  }
  return height;
}

void VisualEditorSurface::applyLineHeights(int from, int to) {
  line_pitch::apply(
      doc, from, to, [this](const QTextBlock& block) { return blockHeight(block); },
      line_pitch::Hold::AtLeast);
}

void VisualEditorSurface::restoreSelection() {
  if (!edit) return;
  const auto& value = model.value();
  const int length = int(model.value().text.size());
  QMetaObject::invokeMethod(edit, "select", Q_ARG(int, int(std::clamp<qsizetype>(value.base, 0, length))),
                            Q_ARG(int, int(std::clamp<qsizetype>(value.extent, 0, length))));
}

void VisualEditorSurface::redrawImage(const QString& address) {
  if (!doc) return;
  const VisualLayout& layout = model.layout();
  // The text view draws an object when it lays out its block, and only a change of the
  // document's contents makes it lay the block out again: the object's format gets a new
  // drawing count.
  patching = true;
  QTextCharFormat redrawn;
  redrawn.setProperty(visual_objects::Drawn, ++drawings);
  for (const VisualRun& run : layout.runs) {
    if (run.kind != AtomKind::Image || layout.objects[std::size_t(run.object)].src != address) continue;
    QTextCursor cursor(doc);
    cursor.setPosition(int(run.vstart));
    cursor.setPosition(int(run.vstart) + 1, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(redrawn);
  }
  patching = false;
}

std::optional<VisualHtmlController::ObjectAt> VisualEditorSurface::objectAtPoint(QPointF point) const {
  if (!edit) return std::nullopt;
  int position = -1;
  QMetaObject::invokeMethod(edit, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, point.x()),
                            Q_ARG(qreal, point.y()));
  for (int candidate : {position, position - 1}) {
    if (candidate < 0) continue;
    auto object = model.objectAt(candidate);
    if (!object) continue;
    QRectF box;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, candidate));
    QRectF next;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, next),
                              Q_ARG(int, candidate + 1));
    const QRectF area(box.left(), box.top(), std::max(1.0, next.left() - box.left()),
                      std::max(box.height(), next.height()));
    if (area.contains(point)) return object;
  }
  return std::nullopt;
}

bool VisualEditorSurface::activateAt(QPointF point, bool secondary, QPointF globalPosition) {
  const auto object = objectAtPoint(point);
  if (!object) return false;
  const int start = int(object->start), end = int(object->end);
  if (object->kind == AtomKind::Image && visual_objects::loadableImage(object->object.src)) {
    if (!secondary) {
      if (model.onShowImage) model.onShowImage(*object->object.src);
      Q_EMIT showImage(*object->object.src);
    } else if (model.onImageMenu) {
      model.onImageMenu(start, end, object->slice, globalPosition);
    } else if (model.onEditImage) {
      model.onEditImage(start, end, object->slice);
    }
    if (secondary) Q_EMIT imageMenu(start, end, object->slice, globalPosition);
    return true;
  }
  if (secondary) return false;
  if (model.onEditComponent) model.onEditComponent(start, end, object->slice);
  Q_EMIT editComponent(start, end, object->slice);
  return true;
}

QString VisualEditorSurface::tooltipAt(QPointF point) const {
  const auto object = objectAtPoint(point);
  if (!object) return {};
  if (object->kind == AtomKind::Image && visual_objects::loadableImage(object->object.src))
    return QStringLiteral("右键编辑图片 · 地址、说明、尺寸或移除");
  return QStringLiteral("点击编辑组件；选中后可删除");
}
