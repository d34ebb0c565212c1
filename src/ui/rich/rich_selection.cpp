/*
 * Turns points on attached text items into a range of spots over the block model, and turns that
 * range into plain and rich text for the clipboard. Pointer calls resolve through spotAt, which
 * needs an area and attached items, and then go through set, which bumps the revision and signals
 * when the range changed. Text is taken from the blocks, not the items: eachRun walks the runs in
 * the range, and runText keeps one character per document position so that an item's offsets index
 * it directly.
 */
#include "ui/rich/rich_selection.h"

#include "ui/rich_content_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>

namespace rich_selection {

namespace {

constexpr QChar kPicture(0xFFFC);  // an inline picture's place in rich text

// Every text run of a paragraph within [lo, hi], in reading order, with its part of the range
// (`end` may pass the run's length).
template <typename Visit>
void eachRun(const QVariantList& blocks, Spot lo, Spot hi, Visit&& visit) {
  // The spots are copies, so a range dragged backwards is put in reading order here without
  // touching the caller's anchor and focus.
  if (hi < lo) std::swap(lo, hi);
  // kEnd carries INT_MAX as its block, so the index is cut to the last block; with no blocks it is
  // -1 and the loop does not run.
  const int last = std::min<qsizetype>(hi.block, blocks.size() - 1);
  for (int b = std::max(0, lo.block); b <= last; ++b) {
    const QVariantMap block = blocks[b].toMap();
    if (block.value(QStringLiteral("kind")).toString() != u"paragraph") continue;
    const QVariantList runs = block.value(QStringLiteral("runs")).toList();
    const int first = b == lo.block ? lo.run : 0;
    // Only the outer blocks are cut: from {1, 2, 5} to {3, 0, 4}, block 1 starts at run 2, block 2
    // gives all its runs and block 3 stops after run 0.
    const int end = b == hi.block ? std::min<qsizetype>(hi.run, runs.size() - 1) : runs.size() - 1;
    for (int r = std::max(0, first); r <= end; ++r) {
      const QVariantMap run = runs[r].toMap();
      if (run.value(QStringLiteral("kind")).toString() != u"html") continue;
      const Spot here{b, r, 0};
      const int from = here < lo ? lo.offset : 0;
      // INT_MAX means "to the run's end". With hi = {3, 0, 4}, run {3, 0} gets 4, while runs
      // before it compare below hi and stay open.
      const int to = Spot{b, r, INT_MAX} > hi ? hi.offset : INT_MAX;
      visit(b, run.value(QStringLiteral("html")).toString(), from, to);
    }
  }
}

QString slice(const QString& text, int from, int to) {
  if (from >= text.size() || to <= from) return {};
  return text.mid(from, to == INT_MAX ? -1 : to - from);
}

bool isHan(const QString& text, int at) { return text[at].script() == QChar::Script_Han; }

}  // namespace

QString styledHtml(const QString& html) {
  return QStringLiteral("<style>a { color: #9671de; }</style>") + html;
}

QString runText(const QString& html) {
  QTextDocument document;
  document.setHtml(styledHtml(html));
  // The replacements below are one for one; dropping or adding a character here would shift every
  // later offset.
  QString text = document.toRawText();
  for (QChar& c : text) {
    switch (c.unicode()) {
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
      case 0xFDD0:  // a frame (a table, a cell) begins
      case 0xFDD1:  // … or ends
        c = u'\n';
        break;
      case QChar::Nbsp:
        c = u' ';
        break;
      default:
        break;
    }
  }
  return text;
}

QString assemble(const QVariantList& blocks, Spot from, Spot to,
                 const std::function<QString(const QString&)>& textOf) {
  QString out;
  int lastBlock = -1;
  eachRun(blocks, from, to, [&](int block, const QString& html, int start, int end) {
    QString part = slice(textOf(html), start, end);
    // Pictures go only after slicing, as they take up a position: in "a", picture, "b", the range
    // 2 to 3 is "b", but removing the picture first would leave nothing there.
    part.remove(kPicture);
    // Returning before lastBlock is updated keeps a paragraph with nothing but pictures from
    // adding a blank line.
    if (part.isEmpty()) return;
    if (lastBlock >= 0 && lastBlock != block) out += u'\n';
    out += part;
    lastBlock = block;
  });
  return out;
}

QString assembleHtml(const QVariantList& blocks, Spot from, Spot to) {
  QTextDocument out;
  QTextCursor into(&out);
  int lastBlock = -1;
  eachRun(blocks, from, to, [&](int block, const QString& html, int start, int end) {
    QTextDocument run;
    run.setHtml(styledHtml(html));
    // A document counts its closing paragraph separator too: "abc" has 4 characters, and 3 is the
    // last position a cursor can take. An open end of INT_MAX is cut to it below.
    const int length = run.characterCount() - 1;
    if (start >= length) return;
    QTextCursor range(&run);
    range.setPosition(start);
    range.setPosition(std::min(end, length), QTextCursor::KeepAnchor);
    if (!range.hasSelection()) return;
    if (lastBlock >= 0 && lastBlock != block) into.insertBlock();
    into.insertFragment(QTextDocumentFragment(range));
    lastBlock = block;
  });
  // An empty document still yields HTML markup, so lastBlock tells whether anything was inserted.
  return lastBlock < 0 ? QString() : out.toHtml();
}

std::pair<int, int> wordAt(const QString& text, int offset) {
  if (text.isEmpty()) return {0, 0};
  // An offset at the very end belongs to the last character: in "word", offset 4 looks at index 3
  // and selects the whole word.
  const int at = std::clamp(offset, 0, int(text.size()) - 1);
  if (text[at].isSpace() || text[at] == kPicture) return {offset, offset};
  // Chinese has no spaces between words: a run of Han characters counts as one.
  if (isHan(text, at)) {
    int begin = at;
    int end = at + 1;
    while (begin > 0 && isHan(text, begin - 1)) --begin;
    while (end < text.size() && isHan(text, end)) ++end;
    return {begin, end};
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(at);
  const int begin = finder.isAtBoundary() ? at : int(finder.toPreviousBoundary());
  // The search backwards moved the finder, so it is set again before looking forwards. In "ab cd",
  // offset 4 finds 3 backwards and 5 forwards, giving {3, 5}.
  finder.setPosition(at);
  const int next = int(finder.toNextBoundary());
  return {std::max(0, begin), next < 0 ? int(text.size()) : next};
}

}  // namespace rich_selection

using rich_selection::Spot;

void RichSelection::setBlocks(const QVariantList& value) {
  if (!list.isEmpty() && rich_content::startsWith(value, list)) {
    // More blocks after the ones shown (the rest of a long body): what is selected stays.
    list = value;
    Q_EMIT blocksChanged();
    return;
  }
  list = value;
  // For different content the old spots could point at unrelated text, so both ends return to the
  // start, and the cached texts of the old runs are let go.
  texts.clear();
  anchor = focus = rich_selection::kStart;
  ++serial;
  Q_EMIT blocksChanged();
  Q_EMIT changed();
}

void RichSelection::setArea(QQuickItem* value) {
  if (surface == value) return;
  surface = value;
  Q_EMIT areaChanged();
}

// Filled from const getters, hence the mutable cache; runs with equal HTML share one entry.
QString RichSelection::textOf(const QString& html) const {
  auto hit = texts.constFind(html);
  if (hit != texts.cend()) return *hit;
  return *texts.insert(html, rich_selection::runText(html));
}

QString RichSelection::selectedText() const {
  if (!hasSelection()) return {};
  if (selectedAt != serial) {
    selected =
        rich_selection::assemble(list, anchor, focus, [this](const QString& html) { return textOf(html); });
    selectedAt = serial;
  }
  return selected;
}

void RichSelection::attach(QQuickItem* item, int block, int run) {
  if (!item) return;
  // Attaching an item again moves it to its new run instead of listing it twice; entries of items
  // already gone are dropped as well.
  pieces.removeIf([item](const Piece& piece) { return !piece.item || piece.item == item; });
  // Inserting before the first later piece keeps the list in reading order, which spotAt relies
  // on: (1, 0) lands between (0, 0) and (2, 1).
  const auto at = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& piece) {
    return std::pair(piece.block, piece.run) > std::pair(block, run);
  });
  pieces.insert(at, Piece{item, block, run});
  connect(item, &QObject::destroyed, this, [this](QObject* gone) {
    // QPointers are already null when destroyed is emitted, so the null test is what finds the
    // entry.
    pieces.removeIf([gone](const Piece& piece) { return !piece.item || piece.item == gone; });
  });
}

QVariantList RichSelection::rangeOf(int block, int run) const {
  const Spot lo = std::min(anchor, focus);
  const Spot hi = std::max(anchor, focus);
  // Intersects the selection with the whole run. For {1, 0, 3} to {2, 0, 4}, run {1, 0} gives [3,
  // INT_MAX], run {2, 0} gives [0, 4], and for run {3, 0} the start passes the end, so the list is
  // empty.
  const Spot start = std::max(lo, Spot{block, run, 0});
  const Spot end = std::min(hi, Spot{block, run, INT_MAX});
  if (!(start < end)) return {};
  return {start.offset, end.offset};
}

std::optional<Spot> RichSelection::spotAt(QPointF point) const {
  if (!surface) return std::nullopt;
  struct Hit {
    const Piece* piece;
    QRectF box;
  };
  std::vector<Hit> above;  // pieces that start above the point, in reading order
  for (const Piece& piece : pieces) {
    QQuickItem* item = piece.item;
    if (!item || !item->isVisible()) continue;
    // Items may have different parents, so their boxes are compared in the area's coordinates.
    const QRectF box = item->mapRectToItem(surface, QRectF(0, 0, item->width(), item->height()));
    if (box.top() <= point.y()) above.push_back({&piece, box});
  }
  // A point above all visible text resolves to the start of the first piece still alive.
  if (above.empty()) {
    for (const Piece& piece : pieces)
      if (piece.item) return Spot{piece.block, piece.run, 0};
    return std::nullopt;
  }
  // On the line of a piece: the one the point is over or right of; left of them all, the first.
  const Hit* chosen = nullptr;
  // With pieces at left edges 0 and 100 on one line, x = 120 ends on the second, x = 50 stays on
  // the first, and x = -5 takes the first because nothing was chosen yet.
  for (const Hit& hit : above) {
    if (point.y() >= hit.box.bottom()) continue;
    if (!chosen || hit.box.left() <= point.x()) chosen = &hit;
  }
  if (!chosen) {
    // Below the last piece that starts above the point (a picture, a gap): the end of its text.
    const Hit& last = above.back();
    return Spot{last.piece->block, last.piece->run, last.piece->item->property("length").toInt()};
  }
  QQuickItem* item = chosen->piece->item;
  const QPointF local = item->mapFromItem(surface, point);
  int position = 0;
  // Called by name because pieces are held as plain QQuickItems; the position stays 0 if the call
  // fails.
  QMetaObject::invokeMethod(item, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, local.x()),
                            Q_ARG(qreal, local.y()));
  return Spot{chosen->piece->block, chosen->piece->run, position};
}

// Tests the items' whole boxes without falling back to a neighbour, so a gap gives false where
// spotAt would still find a spot.
bool RichSelection::hitsText(QPointF point) const {
  if (!surface) return false;
  for (const Piece& piece : pieces) {
    QQuickItem* item = piece.item;
    if (item && item->isVisible() &&
        item->mapRectToItem(surface, QRectF(0, 0, item->width(), item->height())).contains(point))
      return true;
  }
  return false;
}

void RichSelection::set(Spot from, Spot to) {
  // A drag that stays on the same character ends here, so bindings on the revision do not run
  // again.
  if (from == anchor && to == focus) return;
  anchor = from;
  focus = to;
  ++serial;
  Q_EMIT changed();
}

void RichSelection::begin(QPointF point, bool extend) {
  const auto spot = spotAt(point);
  // A press that resolves to no spot drops the selection, whereas extendTo leaves it as it was.
  if (!spot) return clear();
  set(extend ? anchor : *spot, *spot);
}

void RichSelection::extendTo(QPointF point) {
  if (const auto spot = spotAt(point)) set(anchor, *spot);
}

void RichSelection::selectWordAt(QPointF point) {
  const auto spot = spotAt(point);
  // Attached pieces outlive a change of blocks, so their indices are checked against the current
  // list before use.
  if (!spot || spot->block >= list.size()) return;
  const QVariantList runs = list[spot->block].toMap().value(QStringLiteral("runs")).toList();
  if (spot->run >= runs.size()) return;
  const QString text = textOf(runs[spot->run].toMap().value(QStringLiteral("html")).toString());
  const auto [begin, end] = rich_selection::wordAt(text, spot->offset);
  set(Spot{spot->block, spot->run, begin}, Spot{spot->block, spot->run, end});
}

// kEnd lies past any real text; eachRun and rangeOf cut it to what exists, so nothing is measured
// here.
void RichSelection::selectAll() { set(rich_selection::kStart, rich_selection::kEnd); }

// Collapses onto the focus rather than the start, so a later extending press continues from there.
void RichSelection::clear() { set(focus, focus); }

// The caller owns the returned object; copy passes it on to the clipboard, which takes ownership.
QMimeData* RichSelection::mimeData() const {
  auto* data = new QMimeData;
  data->setText(selectedText());
  const QString html = rich_selection::assembleHtml(list, anchor, focus);
  if (!html.isEmpty()) data->setHtml(html);
  return data;
}

bool RichSelection::copy() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Testing the text rather than hasSelection matters: a range over pictures alone, or select-all
  // without blocks, is not empty but has no text, and the clipboard then keeps its contents.
  if (!clipboard || selectedText().isEmpty()) return false;
  clipboard->setMimeData(mimeData());
  return true;
}
