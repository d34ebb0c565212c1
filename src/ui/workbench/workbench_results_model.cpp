/*
 * Flattens a workbench step's notes, facts and possible duplicates into one list for a Qt view, in
 * that order. Each show() call formats the texts up front and replaces the previous rows in a
 * model reset, so data() only looks up stored fields by role. Nothing is updated in place: a
 * changed tick appears only after another show().
 */
#include "ui/workbench/workbench_results_model.h"

#include <algorithm>

namespace {

// The first noteChars units and noteLines lines of the text, never splitting a surrogate pair;
// empty when the text is no longer than that.
QString readablePart(const QString& text) {
  qsizetype end = std::min(text.size(), WorkbenchResultsModel::noteChars);
  int lines = 0;
  // Cutting at the newline that completes the last permitted line also ends the loop, since i then
  // equals end.
  for (qsizetype i = 0; i < end; ++i)
    if (text[i] == u'\n' && ++lines == WorkbenchResultsModel::noteLines) end = i;
  if (end == text.size()) return {};
  // A high surrogate at the cut has lost its partner, so it goes too.
  if (end > 0 && text[end - 1].isHighSurrogate()) --end;
  return text.left(end);
}

}  // namespace

WorkbenchResultsModel::WorkbenchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

void WorkbenchResultsModel::show(const QStringList& notes, const Json& facts, const QList<int>& ticked,
                                 const Json& duplicates, const QString& siteOrigin) {
  QList<Row> next;
  for (int i = 0; i < notes.size(); ++i) {
    Row row;
    row.kind = QStringLiteral("note");
    row.index = i;
    row.text = QStringLiteral("• ") + notes[i];
    // The bullet is already in the text, so its two units count towards the limit. The whole text
    // is kept only for a shortened note and otherwise stays empty.
    const QString part = readablePart(row.text);
    if (!part.isEmpty()) {
      row.whole = row.text;
      row.text = part + QStringLiteral("…");
    }
    next.append(row);
  }
  int n = 0;
  for (const Json& fact : facts.is_array() ? facts : Json::array()) {
    Row row;
    row.kind = QStringLiteral("fact");
    // Positions restart at 0 for each kind: after two notes, the first fact is model row 2 but has
    // index 0, which is what ticked refers to.
    row.index = n;
    row.text =
        api::text(api::member(fact, "label")) + QStringLiteral("：") + api::text(api::member(fact, "value"));
    // Source ids count from 0, so source_id 0 is shown as 1.
    row.detail = QStringLiteral("来源 ") + QString::number(api::number(api::member(fact, "source_id")) + 1) +
                 QStringLiteral(" · ") + api::text(api::member(fact, "evidence"));
    row.ticked = ticked.contains(n++);
    next.append(row);
  }
  n = 0;
  for (const Json& post : duplicates.is_array() ? duplicates : Json::array()) {
    const QString id = QString::number(api::number(api::member(post, "id")));
    Row row;
    row.kind = QStringLiteral("duplicate");
    row.index = n++;
    row.text = api::text(api::member(post, "title"));
    row.detail =
        QStringLiteral("编号 ") + id + QStringLiteral(" · 命中 ") + api::text(api::member(post, "_query"));
    row.address = siteOrigin + QStringLiteral("/archives/") + id;
    next.append(row);
  }
  // Rows may change only between these two calls, or attached views would hold stale indexes.
  beginResetModel();
  rows = std::move(next);
  endResetModel();
}

int WorkbenchResultsModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children under a valid parent.
  return parent.isValid() ? 0 : int(rows.size());
}

QVariant WorkbenchResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows.size()) return {};
  const Row& row = rows[index.row()];
  switch (role) {
    case KindRole:
      return row.kind;
    case IndexRole:
      return row.index;
    case TextRole:
      return row.text;
    case DetailRole:
      return row.detail;
    case TickedRole:
      return row.ticked;
    case AddressRole:
      return row.address;
    case WholeRole:
      return row.whole;
    default:
      return {};
  }
}

QHash<int, QByteArray> WorkbenchResultsModel::roleNames() const {
  return {{KindRole, "kind"},     {IndexRole, "position"},  {TextRole, "line"},  {DetailRole, "detail"},
          {TickedRole, "ticked"}, {AddressRole, "address"}, {WholeRole, "whole"}};
}
