#pragma once
// The personal quick feed: batches of site posts picked at random from random pages of the post
// list, leaning towards the categories read on this device. The interests come from the local
// reading history alone; history rows stored without categories are filled in from "post/info".
// The store remembers the list pages and posts it has used, so every batch brings new posts.
// Made by the state on first use and cleared at login and logout.
#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/json.h"

// Where the store reads what it needs, asked afresh at every use.
struct QuickFeedSources {
  std::function<qint64()> uid;
  std::function<Json()> categories;                               // the site's category tree
  std::function<QCoro::Task<Json>(QString, Json)> read;           // a site read (path, parameters)
  std::function<Json()> history;                                  // reading history rows, newest first
  std::function<QCoro::Task<>(qint64, Json)> rememberCategories;  // (user id, posts)
};

// Every random choice of the feed; not seeded by the program, not cryptographic.
class QuickFeedRandom {
 public:
  virtual ~QuickFeedRandom() = default;
  virtual double real() = 0;               // uniform in [0, 1)
  virtual qint64 below(qint64 bound) = 0;  // uniform in [0, bound)
};

namespace quick_feed {

// Category id → weight, in the order the categories are first met.
using Interests = std::vector<std::pair<qint64, double>>;

Interests quickFeedInterests(const Json& history, const Json& tree);
// The page count of a list answer, from whichever member the site filled in; at least 1.
qint64 quickFeedPages(const Json& answer);
// The ids of every node of the tree, a node before its children.
QList<qint64> treeIds(const Json& tree);

inline constexpr int batchSize = 24;
inline constexpr qsizetype seenCap = 3000;
inline constexpr qsizetype seenKept = 2000;

}  // namespace quick_feed

class QuickFeedStore : public QObject {
  Q_OBJECT
 public:
  QuickFeedStore(QuickFeedSources sources, std::unique_ptr<QuickFeedRandom> random = {},
                 QObject* parent = nullptr);
  ~QuickFeedStore() override;

  const Json& posts() const { return shown; }
  bool loading() const { return isLoading; }
  bool refreshing() const { return isRefreshing; }
  bool exhausted() const { return isExhausted; }
  const QString& message() const { return note; }
  int generation() const { return clearGeneration; }
  // The ids not to offer again, oldest first.
  const QList<qint64>& seen() const { return seenOrder; }

  // Never fails; completes when the batch is in or the attempt ended.
  QCoro::Task<> load(bool refresh = false);
  void clear(bool notify = true);

  quick_feed::Interests interests() const;
  // At most 3 nodes of the tree, by interest weight, heaviest first.
  Json preferredCategories() const;

 Q_SIGNALS:
  void changed();
  // The shown list was emptied or replaced rather than extended.
  void postsReset();

 private:
  bool current(int generation, qint64 user) const;
  QCoro::Task<> enrich(int generation, qint64 user);
  QCoro::Task<> enrichOne(Json row, qint64 id, int generation, qint64 user);
  qint64 interestCategory(const quick_feed::Interests& weights);
  std::optional<qint64> nextPage(qint64 category);
  QCoro::Task<Json> sample(qint64 category, int generation, qint64 user);
  QCoro::Task<> batch(bool refresh, int generation, qint64 user);
  void remember(qint64 id);
  Json historyRows() const;

  QuickFeedSources sources;
  std::unique_ptr<QuickFeedRandom> random;
  Json shown = Json::array();
  bool isLoading = false;
  bool isRefreshing = false;
  bool isExhausted = false;
  QString note;
  QHash<qint64, Json> enriched;
  QSet<qint64> enrichTried;
  QHash<qint64, qint64> pageCounts;
  QSet<QString> usedPages;
  // Seen post ids in the order first shown; `seenSet` answers membership.
  QList<qint64> seenOrder;
  QSet<qint64> seenSet;
  qint64 owner = 0;
  int clearGeneration = 0;
};
