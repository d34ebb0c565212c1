/*
 * Keeps the JSON records in `rows` and their role values, read once, in `values`, two lists that
 * stay parallel. reset(), append() and update() bring in records from outside, while fetch() asks
 * the `more` source for a batch and appends it. `busy` and `exhausted` decide whether a view may
 * ask again.
 */
#include "ui/record_list_model.h"

#include <QPointer>
#include <algorithm>

#include "core/diagnostics/zone.h"

RecordListModel::RecordListModel(QList<Role> roles, QObject* parent)
    : QAbstractListModel(parent), roles(std::move(roles)) {}

std::vector<QVariant> RecordListModel::read(const Json& record) const {
  std::vector<QVariant> out;
  out.reserve(size_t(roles.size()));
  for (const Role& role : roles) out.push_back(role.read(record));
  return out;
}

void RecordListModel::reset(const Json& records) {
  const Json next = records.is_array() ? records : Json::array();
  // Equal rows send no signal, so views keep their items and scroll position.
  if (next == rows) return;
  beginResetModel();
  rows = next;
  values.clear();
  values.reserve(rows.size());
  for (const Json& record : rows) values.push_back(read(record));
  exhausted = false;
  endResetModel();
  Q_EMIT countChanged();
}

void RecordListModel::append(const Json& records) {
  if (!records.is_array() || records.empty()) return;
  const int first = count();
  // Qt wants the last row inclusive: 5 records after 20 shown ones are rows 20 to 24.
  beginInsertRows(QModelIndex(), first, first + int(records.size()) - 1);
  for (const Json& record : records) {
    rows.push_back(record);
    values.push_back(read(record));
  }
  endInsertRows();
  Q_EMIT countChanged();
}

void RecordListModel::update(const Json& records) {
  // With A, B shown, the list A, B, C appends C, but C, A, B resets. The size test comes first
  // because std::equal reads as many records as there are rows.
  const bool continues = records.is_array() && records.size() >= rows.size() &&
                         std::equal(rows.begin(), rows.end(), records.begin());
  if (!continues) {
    reset(records);
    return;
  }
  if (records.size() == rows.size()) return;
  append(Json(records.begin() + qsizetype(rows.size()), records.end()));
}

void RecordListModel::setMore(More source) {
  more = std::move(source);
  exhausted = false;
}

int RecordListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  // Undoes the numbering of roleNames(): Qt::UserRole + 2 is the third role.
  const int column = role - Qt::UserRole;
  if (!index.isValid() || index.row() >= count() || column < 0 || column >= roles.size()) return {};
  return values[size_t(index.row())][size_t(column)];
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roles.size(); ++i) names.insert(Qt::UserRole + i, roles[i].name);
  return names;
}

bool RecordListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && more && !busy && !exhausted;
}

void RecordListModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  zone::detach(fetch());
}

QCoro::Task<> RecordListModel::fetch() {
  QPointer<RecordListModel> self(this);
  busy = true;
  Q_EMIT fetchingChanged();
  Json batch;
  std::exception_ptr failure;
  try {
    auto next = more();
    batch = co_await std::move(next);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Cleared before the rows go in, so a view that reacts to the insertion can already ask for the
  // next batch.
  busy = false;
  if (!failure) {
    if (!batch.is_array() || batch.empty()) exhausted = true;
    append(batch);
  }
  Q_EMIT fetchingChanged();
  // Rethrown only once the state is settled; `exhausted` is untouched, so a failed batch can be
  // asked for again.
  if (failure) std::rethrow_exception(failure);
}
