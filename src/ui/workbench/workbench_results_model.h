#pragma once
// The lines of the workbench's results panel, in the order shown: notes, then the offered work
// facts (each with its tick), then the posts of the duplicate search. A note longer than a person
// reads at a glance (an AI note may be 200,000 characters) is shown cut, its whole text beside it.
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
  // kind: "note", "fact" or "duplicate"; index: the position within its kind; whole: a cut note's
  // whole text (empty when the note is shown whole).
  enum Roles {
    KindRole = Qt::UserRole + 1,
    IndexRole,
    TextRole,
    DetailRole,
    TickedRole,
    AddressRole,
    WholeRole
  };
  // What a note shows at first: at most noteChars UTF-16 units and noteLines lines.
  static constexpr qsizetype noteChars = 1500;
  static constexpr int noteLines = 30;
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
    QString whole;
  };
  QList<Row> rows;
};
