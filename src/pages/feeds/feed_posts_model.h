#pragma once
// A list of site posts for the feed views: one row per post, with the values its card shows.
// A new list is applied as the rows inserted and removed, so the cards already on screen stay.
// It never asks for more by itself: the page's own rules (the fill budget, the load-more error)
// decide when more is loaded.
#include <QAbstractListModel>
#include <QString>

#include "base/json.h"

class FeedPostsModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    PostRole = Qt::UserRole + 1,
    KeyRole,
    PostIdRole,
    AuthorIdRole,
    UserRole,
    TitleRole,
    ThumbRole,
    DateLineRole,
    ViewsLineRole
  };

  // `keyPrefix` + the post id names a card ("quick.", "following.post.").
  explicit FeedPostsModel(QString keyPrefix, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  bool canFetchMore(const QModelIndex&) const override { return false; }

  int count() const { return int(rows.size()); }
  const Json& posts() const { return rows; }
  // Applies a new list: kept rows stay, new ones are inserted where they belong; a list that
  // drops or reorders rows is reset.
  void apply(const Json& posts);

 Q_SIGNALS:
  void countChanged();

 private:
  QString prefix;
  Json rows = Json::array();
};
