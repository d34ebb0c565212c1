/*
 * Holds the rows as one QVariantList and chooses how a view hears of a new list: a full model
 * reset, or a data change that keeps the rows in place.
 */
#include "pages/account/account_rows_model.h"

int AccountRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(cards.size());
}

QVariant AccountRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= cards.size() || role != CardRole) return {};
  return cards.at(index.row());
}

QHash<int, QByteArray> AccountRowsModel::roleNames() const { return {{CardRole, "card"}}; }

QVariantMap AccountRowsModel::card(int row) const {
  return row >= 0 && row < cards.size() ? cards.at(row).toMap() : QVariantMap();
}

void AccountRowsModel::reset(QVariantList rows) {
  beginResetModel();
  cards = std::move(rows);
  endResetModel();
  Q_EMIT countChanged();
}

void AccountRowsModel::update(QVariantList rows) {
  // dataChanged can't express added or removed rows, so a different count takes the full reset.
  if (rows.size() != cards.size()) return reset(std::move(rows));
  cards = std::move(rows);
  if (!cards.isEmpty()) Q_EMIT dataChanged(index(0), index(int(cards.size()) - 1), {CardRole});
}
