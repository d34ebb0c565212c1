#pragma once
// One text selection over the paragraphs of a rich content, across block boundaries: a press and
// drag, a shift-click, a double-click on a word or select-all pick a range from an anchor to a
// focus, each a spot (block, run, offset) in reading order. Every text item of the content shows
// its own part of the range, and a copy puts the whole range on the clipboard. Blocks far from the
// window need not exist as items: the text comes from the block model, not from the views.
#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <climits>
#include <functional>
#include <optional>

class QMimeData;

namespace rich_selection {

// A place in the content's text: the block's index, the run's index inside its paragraph and a
// position inside the run's rich text (the one the text item's positionAt gives).
struct Spot {
  int block = 0;
  int run = 0;
  int offset = 0;
  auto operator<=>(const Spot&) const = default;
};
inline constexpr Spot kStart{0, 0, 0};
inline constexpr Spot kEnd{INT_MAX, INT_MAX, INT_MAX};

// A run's rich text as a selectable text item shows it: the links' colour and the reading line
// height in a style sheet of its own (which adds no position).
QString styledHtml(const QString& html);

// The characters of a run's rich text as plain text, one per position: paragraph and line ends
// and table cells become line breaks, no-break spaces plain ones; inline pictures keep their
// U+FFFC (left out when a range is assembled).
QString runText(const QString& html);

// The text of [from, to) over `blocks` (as the model gives them; only the text runs of paragraphs
// hold text): runs of one paragraph joined directly, paragraphs by a line break, parts without
// text left out. `from` and `to` may come in either order. `textOf` turns a run's HTML into its
// plain text (runText, or a cache over it).
QString assemble(const QVariantList& blocks, Spot from, Spot to,
                 const std::function<QString(const QString&)>& textOf = runText);

// The same range as rich text, one paragraph per block.
QString assembleHtml(const QVariantList& blocks, Spot from, Spot to);

// The word around `offset` in `text` (begin, end); an offset between words gives an empty range.
std::pair<int, int> wordAt(const QString& text, int offset);

}  // namespace rich_selection

class RichSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The content's blocks (a change clears the selection).
  Q_PROPERTY(QVariantList blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
  // The item whose coordinates the points given here are in.
  Q_PROPERTY(QQuickItem* area READ area WRITE setArea NOTIFY areaChanged)
  Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
  Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)
  // Bumped with every change of the range, for bindings that ask rangeOf.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  using QObject::QObject;

  QVariantList blocks() const { return list; }
  void setBlocks(const QVariantList& value);
  QQuickItem* area() const { return surface; }
  void setArea(QQuickItem* value);
  bool hasSelection() const { return anchor != focus; }
  QString selectedText() const;
  int revision() const { return serial; }

  // A text item of the content now stands for run `run` of block `block`; it goes by itself.
  Q_INVOKABLE void attach(QQuickItem* item, int block, int run);
  // The part of the range inside run `run` of block `block`: [start, end], or empty when none
  // (end may pass the run's length: the item clamps it).
  Q_INVOKABLE QVariantList rangeOf(int block, int run) const;
  // Whether `point` lies on text of the content.
  Q_INVOKABLE bool hitsText(QPointF point) const;

  // A press at `point`: starts a new range there, or with `extend` moves the focus there.
  Q_INVOKABLE void begin(QPointF point, bool extend);
  // The focus follows a drag to `point`.
  Q_INVOKABLE void extendTo(QPointF point);
  Q_INVOKABLE void selectWordAt(QPointF point);
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void clear();
  // Puts the range on the clipboard as plain and rich text; false when nothing is selected.
  Q_INVOKABLE bool copy() const;

  // The clipboard contents copy() would set (for tests and for callers with a clipboard of their own).
  QMimeData* mimeData() const;
  rich_selection::Spot anchorSpot() const { return anchor; }
  rich_selection::Spot focusSpot() const { return focus; }

 Q_SIGNALS:
  void blocksChanged();
  void areaChanged();
  void changed();

 private:
  struct Piece {
    QPointer<QQuickItem> item;
    int block = 0;
    int run = 0;
  };
  // The spot under `point`, or the nearest one before it in reading order; none without text items.
  std::optional<rich_selection::Spot> spotAt(QPointF point) const;
  QString textOf(const QString& html) const;
  void set(rich_selection::Spot from, rich_selection::Spot to);

  QVariantList list;
  QPointer<QQuickItem> surface;
  QList<Piece> pieces;
  rich_selection::Spot anchor;
  rich_selection::Spot focus;
  int serial = 0;
  mutable QHash<QString, QString> texts;  // plain text by run HTML
  mutable QString selected;
  mutable int selectedAt = -1;  // the revision `selected` was made for
};
