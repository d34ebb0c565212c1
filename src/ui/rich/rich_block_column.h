#pragma once
// The column of a rich content's blocks, built lazily (see LazyColumn), with first guesses at the
// heights of blocks from their kind and text.
#include <QtQml/qqmlregistration.h>

#include <QVariantList>
#include <vector>

#include "ui/lazy_column.h"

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

}  // namespace rich_content

class RichBlockColumn : public LazyColumn {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
  Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)

 public:
  explicit RichBlockColumn(QQuickItem* parent = nullptr) : LazyColumn(parent) {}

  QVariantList blocks() const { return rows(); }
  void setBlocks(const QVariantList& value);
  qreal fontSize() const { return size; }
  void setFontSize(qreal value);

 Q_SIGNALS:
  void blocksChanged();
  void fontSizeChanged();

 protected:
  double estimatedHeight(int index, double width) const override;

 private:
  qreal size = 17;
  std::vector<rich_content::TextExtent> extents;
};
