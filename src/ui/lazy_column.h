#pragma once
// A column of rows built lazily inside whatever scrolls it: only rows near the part of the window
// that shows the column exist as items; the others are gaps of an estimated height that settles
// to the measured one once a row has been built. Far rows are released again, so a long column
// costs about as much as the screen that shows it. A row that holds something the user did (an
// opened section, a revealed spoiler) is kept. Subclasses give the rows and their estimates.
#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantList>
#include <vector>

namespace lazy_column {

// Which rows stand in [top, bottom) of a column whose rows start at `offsets` (ascending, one per
// row, plus the column's end): the first and one past the last; empty when none do.
std::pair<int, int> rowsWithin(const std::vector<double>& offsets, double top, double bottom);

}  // namespace lazy_column

class LazyColumn : public QQuickItem {
  Q_OBJECT
  QML_ANONYMOUS
  // Made with the required properties `modelData` (the row) and `index`.
  Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  // The widest `naturalWidth` of the built rows.
  Q_PROPERTY(qreal naturalWidth READ naturalWidth NOTIFY naturalWidthChanged)
  // How many rows exist as items now (for tests and benchmarks).
  Q_PROPERTY(int builtCount READ builtCount NOTIFY builtChanged)

 public:
  explicit LazyColumn(QQuickItem* parent = nullptr);
  ~LazyColumn() override;

  QQmlComponent* delegate() const { return component; }
  void setDelegate(QQmlComponent* value);
  qreal spacing() const { return gap; }
  void setSpacing(qreal value);
  qreal naturalWidth() const { return widest; }
  int builtCount() const;

  // Keeps the row that holds `inside` built from now on.
  Q_INVOKABLE void keep(QQuickItem* inside);
  // The built item of row `index`, or null.
  Q_INVOKABLE QQuickItem* itemAt(int index) const;
  // Where row `index` starts in the column, and its height (measured, or estimated while the row
  // is not built); 0 for a row that does not exist.
  Q_INVOKABLE qreal rowY(int index) const;
  Q_INVOKABLE qreal rowHeight(int index) const;

 Q_SIGNALS:
  void delegateChanged();
  void spacingChanged();
  void naturalWidthChanged();
  void builtChanged();
  // A frame that shows the rows built since the last such frame has been drawn.
  void rowsDrawn();

 protected:
  // Replaces every row; the items of the old ones go.
  void setRows(const QVariantList& value);
  // Adds rows after the last; the rows there keep their items and places.
  void appendRows(const QVariantList& more);
  const QVariantList& rows() const { return list; }
  // A first guess at the height of row `index` before it is built, at the column's `width`.
  virtual double estimatedHeight(int index, double width) const = 0;
  // A name that stays with a row across replacements (empty: none); a row that comes back under
  // the same name keeps its built item (given the new row as `modelData`) or starts from the
  // height it was last measured at, so that replacing the rows (a refreshed page) does not move
  // what is shown.
  virtual QString rowKey(int /*index*/) const { return {}; }
  // The estimates no longer hold (the reading size changed, say).
  void invalidateEstimates();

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
  // Emits rowsDrawn after the window's next frame.
  void awaitFrame();
  void release(int index);
  void drop(QQuickItem* item);
  // Follows the item's height and natural width as row `index`.
  void watch(QQuickItem* item, int index);
  void measure(int index);
  void settle();

  QVariantList list;
  QPointer<QQmlComponent> component;
  qreal gap = 0;
  qreal widest = 0;
  std::vector<Slot> parts;
  std::vector<double> offsets;           // where each row starts, plus the end
  QHash<QString, double> measuredByKey;  // of the rows before the last replacement
  double keyedWidth = -1;                // the width they were measured at
  QList<QMetaObject::Connection> watches;
  QMetaObject::Connection drawWatch;  // while rows built wait for their frame
  double estimatedFor = -1;           // the width the estimates were made for
};
