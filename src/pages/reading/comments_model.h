#pragma once
// One page of comments as a list model: each row is one tile's prepared values (reached by
// delegates through the role "tile"), the replies loaded with it inside. A page is replaced whole
// by the next answer, so there is never more to fetch into the same model.
#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>

class CommentsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the comments pane")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { TileRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  bool canFetchMore(const QModelIndex&) const override { return false; }

  int count() const { return int(tiles.size()); }
  QVariantMap tile(int row) const;
  const QVariantList& rows() const { return tiles; }
  void reset(QVariantList rows);

 Q_SIGNALS:
  void countChanged();

 private:
  QVariantList tiles;
};
