#pragma once
// The tiles of one comments page, built only as they come near the window inside whatever scrolls
// them (the article's body, the discussion dialog), so that a long page with its replies costs
// about as much as the part on screen.
#include <QtQml/qqmlregistration.h>

#include <QPointer>
#include <QVariantMap>

#include "pages/reading/comments_model.h"
#include "ui/lazy_column.h"

namespace comments {

// A first guess at a tile's height, its replies included, at `width`.
double estimatedTileHeight(const QVariantMap& tile, double width);

}  // namespace comments

class CommentColumn : public LazyColumn {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(CommentsModel* model READ model WRITE setModel NOTIFY modelChanged)

 public:
  explicit CommentColumn(QQuickItem* parent = nullptr) : LazyColumn(parent) {}

  CommentsModel* model() const { return source; }
  void setModel(CommentsModel* value);

 Q_SIGNALS:
  void modelChanged();

 protected:
  double estimatedHeight(int index, double width) const override;
  QString rowKey(int index) const override;

 private:
  QPointer<CommentsModel> source;
};
