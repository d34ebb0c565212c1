#pragma once
// The rows of one account list page as a list model: each row is one card's prepared values,
// reached by delegates through the role "card".
#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>

class AccountRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the account list controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { CardRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(cards.size()); }
  QVariantMap card(int row) const;
  // Replaces every row (a new answer of the page).
  void reset(QVariantList rows);
  // New values for the rows shown (the same rows, as many): the delegates stay and rebind.
  void update(QVariantList rows);

 Q_SIGNALS:
  void countChanged();

 private:
  QVariantList cards;
};
