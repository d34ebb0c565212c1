/*
 * Serves a list of prepared value maps to delegates and swaps it whole inside a model reset, so
 * views drop their rows and read again.
 */
#include "pages/reading/comments_model.h"

int CommentsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(tiles.size());
}

QVariant CommentsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= tiles.size() || role != TileRole) return {};
  return tiles[index.row()];
}

QHash<int, QByteArray> CommentsModel::roleNames() const { return {{TileRole, "tile"}}; }

QVariantMap CommentsModel::tile(int row) const {
  // A row outside the list gives an empty map instead of failing.
  return row >= 0 && row < tiles.size() ? tiles[row].toMap() : QVariantMap();
}

void CommentsModel::reset(QVariantList rows) {
  beginResetModel();
  tiles = std::move(rows);
  endResetModel();
  Q_EMIT countChanged();
}
