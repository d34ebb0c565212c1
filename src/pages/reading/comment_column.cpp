#include "pages/reading/comment_column.h"

#include <cmath>

#include "ui/rich/rich_block_column.h"

namespace comments {

namespace {
// The tile's parts as CommentCard and CommentTile lay them out: the card's padding, the author
// row, the action row and the gaps between them; a reply row's toggle buttons; pictures at most
// 300 high.
constexpr double kCardChrome = 24 + 34 + 8 + 8 + 40;
constexpr double kBodyFont = 15;
constexpr double kLine = kBodyFont * 1.85 * 1.45;
constexpr double kPicture = 220;
constexpr double kGap = 6;
constexpr double kReplyButtons = 40;

double cardHeight(const QVariantMap& tile, double width) {
  const QString body = tile.value(QStringLiteral("body")).toString();
  const rich_content::TextExtent extent = rich_content::textExtent({{QStringLiteral("html"), body}});
  const double perLine = std::max(1.0, std::floor((width - 24) / kBodyFont));
  const double lines = std::max(1.0, std::ceil(extent.ems / perLine) + extent.breaks);
  const qsizetype pictures = body.count(QLatin1String("alt=\"评论图片\""));
  return kCardChrome + lines * kLine + double(pictures) * kPicture;
}
}  // namespace

double estimatedTileHeight(const QVariantMap& tile, double width) {
  double height = cardHeight(tile, width);
  if (!tile.value(QStringLiteral("showReplies")).toBool()) return height;
  const double indent = width < 600 ? 10 : 24;
  for (const QVariant& reply : tile.value(QStringLiteral("replies")).toList())
    height += kGap + cardHeight(reply.toMap(), width - indent);
  return height + kGap + kReplyButtons;
}

}  // namespace comments

void CommentColumn::setModel(CommentsModel* value) {
  if (source == value) return;
  if (source) disconnect(source, nullptr, this, nullptr);
  source = value;
  if (source) connect(source, &QAbstractItemModel::modelReset, this, [this] { setRows(source->rows()); });
  setRows(source ? source->rows() : QVariantList());
  Q_EMIT modelChanged();
}

double CommentColumn::estimatedHeight(int index, double width) const {
  return comments::estimatedTileHeight(rows()[index].toMap(), width);
}

QString CommentColumn::rowKey(int index) const {
  // The same comment with the same replies shown takes the same room.
  const QVariantMap tile = rows()[index].toMap();
  return tile.value(QStringLiteral("id")).toString() + u':' +
         QString::number(tile.value(QStringLiteral("replies")).toList().size());
}
