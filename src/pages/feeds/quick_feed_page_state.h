#pragma once
// The quick feed as a page: the store's posts as a virtualized grid that loads more near the end,
// the interest chips and their hint, the footer, a fresh batch by pulling or by the refresh
// button, and the layout by the available width.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QVariant>

#include "feed_posts_model.h"

class AppState;
class QuickFeedStore;

namespace quick_feed_page {

struct Layout {
  int columns = 1;
  double cardHeight = 0;
  double rowGap = 0;
  double columnGap = 0;
  double sideInset = 0;
};
Layout layoutFor(double width);

}  // namespace quick_feed_page

class QuickFeedPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY changed)
  Q_PROPERTY(QAbstractListModel* posts READ postsModel CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QVariantList interests READ interests NOTIFY changed)
  Q_PROPERTY(QString interestHint READ interestHint NOTIFY changed)
  // The footer: "picking" (spinner and text), "spinner", "retry" or "more".
  Q_PROPERTY(QString footer READ footer NOTIFY changed)
  Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)

 public:
  static constexpr double nearEnd = 650;
  static constexpr double pullDistance = 72;

  explicit QuickFeedPageState(QObject* parent = nullptr);
  ~QuickFeedPageState() override;

  QObject* appStateObject() const;
  void setAppStateObject(QObject* state);
  QAbstractListModel* postsModel() { return &model; }
  bool loading() const;
  bool refreshing() const;
  QString message() const;
  QVariantList interests() const;
  QString interestHint() const;
  QString footer() const;
  QString retryLabel() const;

  // After the first frame: the first batch when the store has none.
  Q_INVOKABLE void start();
  Q_INVOKABLE void loadMore();
  // The header's button: a fresh batch, then the top when it brought something.
  Q_INVOKABLE void refresh() { detachTask(runRefresh(true)); }
  // The footer's button: a fresh batch when the feed is used up, else a plain retry.
  Q_INVOKABLE void retry();
  // Pulled down by `overshoot` and let go; true when that started a refresh.
  Q_INVOKABLE bool released(double overshoot);
  Q_INVOKABLE void scrolled(double offset, double maxExtent);
  Q_INVOKABLE QVariantMap layout(double width) const;
  QCoro::Task<> runRefresh(bool jump);

 Q_SIGNALS:
  void changed();
  void jumpToTop();

 private:
  QuickFeedStore* store() const;
  void sync();
  static void detachTask(QCoro::Task<> task);

  QPointer<AppState> state;
  FeedPostsModel model{QStringLiteral("quick.")};
  bool alive = true;
};
