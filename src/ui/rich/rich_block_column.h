#pragma once
// The column of a rich content's blocks, built lazily: only blocks near the part of the window
// that shows this column exist as items; the others are gaps of an estimated height that settles
// to the measured one once a block has been built. Far blocks are released again, so a long
// article costs about as much as the screen that shows it. A block that holds something the user
// did (an opened section, a revealed spoiler) is kept.
#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantList>
#include <vector>

namespace rich_content {

// How much text a block holds, read once from its map as the model gives it.
struct TextExtent {
  double ems = 0;  // the text's width in em, on one line
  int breaks = 0;  // forced line ends: paragraphs, list items, rows, line breaks
};
TextExtent textExtent(const QVariantMap& block);

// A first guess at a block's height before it is built, from its kind and text. `width` is the
// column's, `fontSize` the reading size.
double estimatedHeight(const QVariantMap& block, const TextExtent& extent, double width, double fontSize);

// Which blocks stand in [top, bottom) of a column whose blocks start at `offsets` (ascending, one
// per block, plus the column's end): the first and one past the last; empty when none do.
std::pair<int, int> blocksWithin(const std::vector<double>& offsets, double top, double bottom);

}  // namespace rich_content

class RichBlockColumn : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
  // Made with the required properties `modelData` (the block) and `index`.
  Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
  // The widest `naturalWidth` of the built blocks.
  Q_PROPERTY(qreal naturalWidth READ naturalWidth NOTIFY naturalWidthChanged)
  // How many blocks exist as items now (for tests and benchmarks).
  Q_PROPERTY(int builtCount READ builtCount NOTIFY builtChanged)

 public:
  explicit RichBlockColumn(QQuickItem* parent = nullptr);
  ~RichBlockColumn() override;

  QVariantList blocks() const { return list; }
  void setBlocks(const QVariantList& value);
  QQmlComponent* delegate() const { return component; }
  void setDelegate(QQmlComponent* value);
  qreal spacing() const { return gap; }
  void setSpacing(qreal value);
  qreal fontSize() const { return size; }
  void setFontSize(qreal value);
  qreal naturalWidth() const { return widest; }
  int builtCount() const;

  // Keeps the block that holds `inside` built from now on.
  Q_INVOKABLE void keep(QQuickItem* inside);
  // The built item of block `index`, or null.
  Q_INVOKABLE QQuickItem* itemAt(int index) const;

 Q_SIGNALS:
  void blocksChanged();
  void delegateChanged();
  void spacingChanged();
  void fontSizeChanged();
  void naturalWidthChanged();
  void builtChanged();

 protected:
  void updatePolish() override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void componentComplete() override;

 private Q_SLOTS:
  void schedule();

 private:
  struct Slot {
    QQuickItem* item = nullptr;
    double height = 0;
    bool measured = false;
    bool kept = false;
  };
  void reset();
  void layoutNow();
  void estimate();
  void watchAncestors();
  QRectF shownRect() const;
  void build(int index);
  void release(int index);
  void measure(int index);
  void settle();

  QVariantList list;
  QPointer<QQmlComponent> component;
  qreal gap = 0;
  qreal size = 17;
  qreal widest = 0;
  std::vector<Slot> parts;
  std::vector<rich_content::TextExtent> extents;
  std::vector<double> offsets;  // where each block starts, plus the end
  QList<QMetaObject::Connection> watches;
  double estimatedFor = -1;  // the width the estimates were made for
};
