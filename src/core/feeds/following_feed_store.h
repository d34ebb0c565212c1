#pragma once
// The feed of followed authors. Follows live on the client's own service, not on the site, so the
// store reads the site's global post list newest first, a few pages at a time, and keeps the posts
// whose author is followed. It keeps in memory the follow ids (60 s, shared by every load), the
// windows it built (one per author filter and start page), the loads in flight and the timelines
// the feed page hands back with their scroll offsets. Nothing of it reaches the disk.
#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/json.h"

class Completion;

struct FollowingFeedSources {
  std::function<bool()> identityReady;                   // a verified identity and a signed-in user
  std::function<QCoro::Task<Json>(QString, Json)> read;  // a site read (path, parameters)
  std::function<QCoro::Task<Json>(QString)> social;      // a service GET
  std::function<QDateTime()> clock;                      // none: the wall clock
};

namespace following_feed {

qint64 postId(const Json& post);
// "user_id" when it is 1 or more, else the embedded user's id.
qint64 postAuthor(const Json& post);
// The time of "created_at"; none when it is missing or unreadable. Unzoned text is local time.
std::optional<QDateTime> publication(const Json& post);

// Holds pinned posts back (in "deferred_posts") while more pages remain and the scan has not yet
// reached their time; sorts the rest newest first.
Json chronologicalFollowingWindow(const Json& window, const Json& posts);
void sortFollowingPosts(Json& posts);
// The next window's members with both windows' posts merged; the first copy of a post wins.
Json appendFollowingWindow(const Json& current, const Json& next);

inline constexpr int windowCap = 12;
inline constexpr int timelineCap = 6;
inline constexpr int timelinePostCap = 400;
inline constexpr int freshSeconds = 60;

}  // namespace following_feed

class FollowingFeedStore : public QObject {
  Q_OBJECT
 public:
  explicit FollowingFeedStore(FollowingFeedSources sources, QObject* parent = nullptr);
  ~FollowingFeedStore() override;

  using Partial = std::function<void(const Json&)>;
  // author 0: every followed author. Equal loads running at once share one; only the first
  // caller's onPartial hears the first page.
  QCoro::Task<Json> load(qint64 author, qint64 page, Partial onPartial = {});

  bool fresh(qint64 author) const;
  std::optional<Json> cached(qint64 author) const;
  std::optional<Json> timeline(qint64 author) const;
  double timelineOffset(qint64 author) const;
  bool timelineFresh(qint64 author) const;
  void rememberTimeline(qint64 author, Json window, double offset);

  void clear();
  int generation() const { return clearGeneration; }

 Q_SIGNALS:
  void changed();

 private:
  struct CachedFeed {
    Json window;
    QDateTime savedAt;
    bool complete = true;
  };
  struct Timeline {
    Json window;
    double offset = 0;
    QDateTime savedAt;
  };
  struct Shared {
    std::shared_ptr<Completion> done;
    std::shared_ptr<Json> answer;
  };

  QDateTime now() const;
  void check(int generation) const;
  QCoro::Task<Json> ids(int generation);
  QCoro::Task<Json> build(qint64 author, qint64 page, int generation, Partial onPartial);
  QCoro::Task<Json> fetch(qint64 page, qint64 selected);
  void store(const QString& key, CachedFeed entry, bool moveToEnd);
  static QCoro::Task<> settle(QCoro::Task<Json> work, Shared shared);

  FollowingFeedSources sources;
  std::vector<std::pair<QString, CachedFeed>> windows;  // oldest first
  QHash<QString, Shared> inFlight;
  std::vector<std::pair<qint64, Timeline>> timelines;  // oldest first
  std::optional<Json> followIds;
  QDateTime followIdsAt;
  std::optional<Shared> followIdsRequest;
  int clearGeneration = 0;
};
