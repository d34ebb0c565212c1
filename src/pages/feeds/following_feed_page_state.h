#pragma once
// The feed of followed authors as a page: what the store remembers is shown at once and reloaded
// only when older than a minute; further windows load as the reader nears the end, a short
// screen fills itself (at most twice per load), and the timeline goes back to the store when the
// page closes. Every result is taken only while its request and the account scope still hold.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <exception>
#include <optional>

#include "base/json.h"
#include "feed_posts_model.h"

class AppState;
class FollowingFeedStore;

class FollowingFeedPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY changed)
  Q_PROPERTY(qint64 author READ author WRITE setAuthor NOTIFY changed)
  // "gate", "spinner", "error" or "timeline".
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(bool hasMoreError READ hasMoreError NOTIFY changed)
  Q_PROPERTY(QAbstractListModel* posts READ postsModel CONSTANT)
  Q_PROPERTY(QVariantList authors READ authors NOTIFY changed)
  Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
  // Shown when the window has no posts: "" (there are posts), "first" (nobody followed) or "quiet".
  Q_PROPERTY(QString emptyKind READ emptyKind NOTIFY changed)
  Q_PROPERTY(QString footerText READ footerText NOTIFY changed)

 public:
  static constexpr double nearEnd = 420;
  static constexpr double shortScreen = 40;

  explicit FollowingFeedPageState(QObject* parent = nullptr);
  ~FollowingFeedPageState() override;

  QObject* appStateObject() const;
  void setAppStateObject(QObject* state);
  qint64 author() const { return route; }
  void setAuthor(qint64 id);

  QString phase() const;
  bool loading() const { return isLoading; }
  bool loadingMore() const { return isLoadingMore; }
  bool hasError() const { return bool(error); }
  bool hasMoreError() const { return bool(moreError); }
  std::exception_ptr reloadError() const { return error; }
  std::exception_ptr loadMoreError() const { return moreError; }
  QAbstractListModel* postsModel() { return &model; }
  const FeedPostsModel& postList() const { return model; }
  const std::optional<Json>& window() const { return shown; }
  QVariantList authors() const;
  bool allSelected() const;
  QString emptyKind() const;
  QString footerText() const;
  int fillBudget() const { return budget; }

  Q_INVOKABLE void reload(bool force = false) { zone(runReload(force)); }
  Q_INVOKABLE void loadMore() { zone(runLoadMore()); }
  QCoro::Task<> runReload(bool force);
  QCoro::Task<> runLoadMore();
  // Every scroll change: the offset and the maximum extent.
  Q_INVOKABLE void scrolled(double offset, double maxExtent);
  // A drag or overscroll of the timeline itself towards the end.
  Q_INVOKABLE void pushedTowardsEnd(double offset, double maxExtent);
  // After the frame that shows a window: the offset to jump to (or -1), and a load-more when the
  // timeline does not fill the screen.
  Q_INVOKABLE double fillCheck(double maxExtent);

 Q_SIGNALS:
  void changed();
  // A fill check is wanted after the next frame.
  void fillQueued();

 private:
  QString scopeOf() const;
  bool active(int number) const;
  void reset();
  void remember();
  void cacheAuthors(const Json& window);
  void show(Json window);
  void queueFill();
  void scopeChanged();
  FollowingFeedStore* store() const;
  static void zone(QCoro::Task<> task);

  QPointer<AppState> state;
  qint64 route = 0;
  bool started = false;
  QString scope;
  std::optional<Json> shown;
  bool isLoading = false;
  bool isLoadingMore = false;
  bool fillWanted = false;
  std::exception_ptr error;
  std::exception_ptr moreError;
  int request = 0;
  int budget = 2;
  double lastOffset = 0;
  std::optional<double> pendingOffset;
  bool alive = true;
  FeedPostsModel model{QStringLiteral("following.post.")};
};
