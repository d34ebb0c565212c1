#pragma once
// The lines of the workbench's results panel, in the order shown: notes, then the offered work
// facts (each with its tick), then the posts of the duplicate search.
#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include "base/json.h"

class WorkbenchResultsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the workbench")

 public:
  // kind: "note", "fact" or "duplicate"; index: the position within its kind.
  enum Roles { KindRole = Qt::UserRole + 1, IndexRole, TextRole, DetailRole, TickedRole, AddressRole };
  explicit WorkbenchResultsModel(QObject* parent = nullptr);

  // Rebuilds every row; `siteOrigin` makes the addresses of the duplicates.
  void show(const QStringList& notes, const Json& facts, const QList<int>& ticked, const Json& duplicates,
            const QString& siteOrigin);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  struct Row {
    QString kind;
    int index = 0;
    QString text;
    QString detail;
    bool ticked = false;
    QString address;
  };
  QList<Row> rows;
};
