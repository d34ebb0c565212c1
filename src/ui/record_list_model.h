#pragma once
// The list model of every page that shows site records: one JSON record a row, its roles read
// from the record once when rows arrive. A page that grows by batches gives it a source of further
// rows (canFetchMore/fetchMore); a page of one site list page gives none.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <functional>
#include <vector>

#include "base/json.h"

class RecordListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by page controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(bool fetching READ fetching NOTIFY fetchingChanged)

 public:
  using Reader = std::function<QVariant(const Json&)>;
  struct Role {
    QByteArray name;
    Reader read;
  };
  // Further rows: a list of records; an empty list means there are no more.
  using More = std::function<QCoro::Task<Json>()>;

  explicit RecordListModel(QList<Role> roles, QObject* parent = nullptr);

  // Replaces every row (not when the rows are the ones shown); the source of more rows stays.
  void reset(const Json& records);
  void append(const Json& records);
  // Shows `records`: the rows past the shown ones are appended when the list continues what is
  // shown (a feed that grew), otherwise every row is replaced.
  void update(const Json& records);
  const Json& records() const { return rows; }
  void setMore(More source);

  int count() const { return int(rows.size()); }
  bool fetching() const { return busy; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 Q_SIGNALS:
  void countChanged();
  void fetchingChanged();

 private:
  std::vector<QVariant> read(const Json& record) const;
  QCoro::Task<> fetch();

  QList<Role> roles;
  Json rows = Json::array();
  std::vector<std::vector<QVariant>> values;
  More more;
  bool busy = false;
  bool exhausted = false;
};
