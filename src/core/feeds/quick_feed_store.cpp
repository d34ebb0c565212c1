/*
 * Builds batches of recommended posts by sampling list pages, dropping posts already offered or
 * read, and ranking the rest by chance plus a bonus for liked categories. A load first fills in
 * missing history categories, because the weights drawn from them steer both which category is
 * sampled and which posts get the bonus. Used pages, page counts and seen ids carry over from one
 * batch to the next, and a refresh resets the pages and most seen ids. Coroutines hold the store
 * through a QPointer and recheck generation and user after waiting, so an answer that outlives a
 * clear is dropped.
 */
#include "core/feeds/quick_feed_store.h"

#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <optional>

#include "core/net/api.h"
#include "core/state/app_state_values.h"

using api::member;

namespace {

const QString failedText = QStringLiteral("推荐暂时未能加载，请检查网络后重试");
const QString emptyRefreshText = QStringLiteral("暂时没有新的推荐，稍后再来换一批吧");
constexpr qint64 pageCountCap = 100000;
// Only the newest 80 history rows shape the interests. All history rows still keep their posts out
// of a batch.
constexpr int historyWindow = 80;
constexpr int enrichPerLoad = 6;
// Sampling stops once this many candidates are found, which is below the batch size, so a batch
// may hold fewer than 24 posts.
constexpr qsizetype enoughCandidates = 18;
constexpr int rounds = 3;
constexpr double interestBonus = 0.65;

class SystemRandom : public QuickFeedRandom {
 public:
  double real() override { return QRandomGenerator::global()->generateDouble(); }
  qint64 below(qint64 bound) override { return bound > 0 ? QRandomGenerator::global()->bounded(bound) : 0; }
};

// The colon keeps pairs apart that would otherwise run together: category 1, page 23 gives "1:23"
// and category 12, page 3 gives "12:3".
QString pageKey(qint64 category, qint64 page) {
  return QString::number(category) + ':' + QString::number(page);
}

// A positive count from a number or a text holding a positive integer.
std::optional<qint64> positive(const Json& value) {
  const qint64 n = api::number(value);
  if (n > 0) return n;
  return std::nullopt;
}

// A history row's categories that are objects; none when it has no such entry.
bool hasCategoryEntry(const Json& row) {
  const Json categories = member(row, "categories");
  if (!categories.is_array()) return false;
  return std::any_of(categories.begin(), categories.end(), [](const Json& item) { return item.is_object(); });
}

void collectIds(const Json& nodes, QList<qint64>& out) {
  for (const Json& node : api::rows(nodes)) {
    out.append(api::number(member(node, "id")));
    collectIds(member(node, "children"), out);
  }
}

}  // namespace

namespace quick_feed {

QList<qint64> treeIds(const Json& tree) {
  QList<qint64> ids;
  collectIds(tree, ids);
  return ids;
}

// Sums a weight per category over the history rows, newer rows counting more. An id repeated
// within a row counts once, and ids outside the tree are skipped unless the tree is empty, in
// which case any positive id counts.
Interests quickFeedInterests(const Json& history, const Json& tree) {
  const QList<qint64> nodes = treeIds(tree);
  const QSet<qint64> known(nodes.begin(), nodes.end());
  Interests weights;
  const Json rows = history.is_array() ? history : Json::array();
  const int count = std::min<int>(historyWindow, int(rows.size()));
  for (int i = 0; i < count; ++i) {
    const Json categories = member(rows[size_t(i)], "categories");
    if (!categories.is_array()) continue;
    QSet<qint64> inRow;
    // The weight falls with the row's place: row 0 gives 1.0, row 8 gives 0.5 and row 24 gives
    // 0.25.
    const double weight = 1.0 / (double(i) / 8.0 + 1.0);
    for (const Json& entry : categories) {
      if (!entry.is_object()) continue;
      const qint64 id = api::number(member(entry, "id"));
      if (id < 1 || (!known.isEmpty() && !known.contains(id)) || inRow.contains(id)) continue;
      inRow.insert(id);
      auto found =
          std::find_if(weights.begin(), weights.end(), [id](const auto& w) { return w.first == id; });
      if (found == weights.end()) {
        weights.emplace_back(id, weight);
      } else {
        found->second += weight;
      }
    }
  }
  return weights;
}

qint64 quickFeedPages(const Json& answer) {
  const Json meta = member(answer, "meta");
  const Json pagination = member(meta, "pagination");
  for (const Json& candidate : {member(pagination, "total_pages"), member(pagination, "last_page"),
                                member(meta, "last_page"), member(answer, "last_page")}) {
    if (auto count = positive(candidate)) return *count;
  }
  // A "total" or "per_page" key present in the pagination object hides the one in "meta", even
  // when its value is unusable.
  const Json totalValue =
      pagination.is_object() && pagination.contains("total") ? pagination["total"] : member(meta, "total");
  const Json perPageValue = pagination.is_object() && pagination.contains("per_page")
                                ? pagination["per_page"]
                                : member(meta, "per_page");
  const qint64 total = api::number(totalValue);
  const qint64 perPage = api::number(perPageValue);
  // Rounds up so that a partly filled last page counts: 49 posts at 24 a page give (49 + 23) / 24
  // = 3.
  if (total >= 1 && perPage >= 1) return (total + perPage - 1) / perPage;
  return 1;
}

}  // namespace quick_feed

QuickFeedStore::QuickFeedStore(QuickFeedSources sources, std::unique_ptr<QuickFeedRandom> random,
                               QObject* parent)
    : QObject(parent),
      sources(std::move(sources)),
      random(random ? std::move(random) : std::make_unique<SystemRandom>()) {}

QuickFeedStore::~QuickFeedStore() = default;

// Tells whether work begun under this generation and user may still touch the store. The
// generation catches a clear; the user id catches an account change that no clear has followed
// yet.
bool QuickFeedStore::current(int generation, qint64 user) const {
  return generation == clearGeneration && sources.uid() == user;
}

Json QuickFeedStore::historyRows() const { return api::rows(sources.history()); }

// Works on a copy of the history in which rows filled in by enrichOne replace the stored ones, so
// fetched categories count even if saving them failed.
quick_feed::Interests QuickFeedStore::interests() const {
  Json rows = historyRows();
  for (Json& row : rows) {
    const qint64 id = api::number(member(row, "id"));
    if (auto found = enriched.find(id); found != enriched.end()) row = found.value();
  }
  return quick_feed::quickFeedInterests(rows, sources.categories());
}

Json QuickFeedStore::preferredCategories() const {
  const quick_feed::Interests weights = interests();
  struct Ranked {
    double weight;
    Json node;
  };
  std::vector<Ranked> ranked;
  std::function<void(const Json&)> walk = [&](const Json& nodes) {
    for (const Json& node : api::rows(nodes)) {
      const qint64 id = api::number(member(node, "id"));
      auto found =
          std::find_if(weights.begin(), weights.end(), [id](const auto& w) { return w.first == id; });
      if (found != weights.end()) ranked.push_back({found->second, node});
      walk(member(node, "children"));
    }
  };
  walk(sources.categories());
  // The stable sort leaves categories of equal weight in tree order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.weight > b.weight; });
  Json out = Json::array();
  for (size_t i = 0; i < ranked.size() && i < 3; ++i) out.push_back(ranked[i].node);
  return out;
}

qint64 QuickFeedStore::interestCategory(const quick_feed::Interests& weights) {
  if (weights.empty()) return 0;
  double sum = 0;
  for (const auto& [id, weight] : weights) sum += weight;
  double r = random->real() * sum;
  for (const auto& [id, weight] : weights) {
    r -= weight;
    if (r <= 0) return id;
  }
  // Reached only when rounding leaves r just above zero after the last subtraction.
  return weights.back().first;
}

// Picks an unused page of the category, or none when they are used up. Until an answer has told
// the page count, only page 1 can be asked for.
std::optional<qint64> QuickFeedStore::nextPage(qint64 category) {
  const auto known = pageCounts.find(category);
  if (known == pageCounts.end()) {
    if (usedPages.contains(pageKey(category, 1))) return std::nullopt;
    return 1;
  }
  const qint64 count = known.value();
  const qint64 start = random->below(count);
  for (qint64 k = 0; k < count; ++k) {
    // Walks every page once from a random start, wrapping round: with 5 pages and start 3 it tries
    // 4, 5, 1, 2, 3. The stored count is at least 1, so the modulo never divides by zero.
    const qint64 page = (start + k) % count + 1;
    if (!usedPages.contains(pageKey(category, page))) return page;
  }
  return std::nullopt;
}

QCoro::Task<Json> QuickFeedStore::sample(qint64 category, int generation, qint64 user) {
  const std::optional<qint64> page = nextPage(category);
  if (!page) co_return Json::array();
  const QString key = pageKey(category, *page);
  // Claimed before the read, so no other draw takes the page meanwhile; a failed read gives it
  // back for a later try.
  usedPages.insert(key);
  Json params = Json::object();
  params["page"] = *page;
  params["per_page"] = quick_feed::batchSize;
  params["simple"] = "1";
  params["include"] = "user,categories:simple";
  if (category != 0) params["category_in[0]"] = category;
  QPointer<QuickFeedStore> self(this);
  Json answer;
  try {
    answer = co_await sources.read(QStringLiteral("post/list"), std::move(params));
  } catch (...) {
    if (self && self->current(generation, user)) self->usedPages.remove(key);
    throw;
  }
  if (!self || !self->current(generation, user)) co_return Json::array();
  // Kept for nextPage, which can then reach beyond page 1. The clamp guarantees a count of at
  // least 1 and bounds that method's walk.
  self->pageCounts.insert(category, std::clamp<qint64>(quick_feed::quickFeedPages(answer), 1, pageCountCap));
  co_return api::rows(member(answer, "data"));
}

// Takes the row by value because the coroutine outlives the loop in enrich that hands it over.
QCoro::Task<> QuickFeedStore::enrichOne(Json row, qint64 id, int generation, qint64 user) {
  QPointer<QuickFeedStore> self(this);
  Json params = Json::object();
  params["id"] = id;
  params["include"] = "categories:simple";
  params["exclude_view"] = 1;
  try {
    const Json answer = co_await sources.read(QStringLiteral("post/info"), std::move(params));
    if (self && self->current(generation, user)) {
      row["categories"] = member(member(answer, "data"), "categories");
      self->enriched.insert(id, row);
    }
  } catch (...) {
    // A post that cannot be read keeps its row as it is.
  }
}

QCoro::Task<> QuickFeedStore::enrich(int generation, qint64 user) {
  QPointer<QuickFeedStore> self(this);
  std::vector<QCoro::Task<>> reads;
  for (const Json& row : historyRows()) {
    // Caps the reads per load; a later load goes on with the rows not yet tried.
    if (int(reads.size()) >= enrichPerLoad) break;
    const qint64 id = api::number(member(row, "id"));
    if (hasCategoryEntry(row) || id < 1 || enrichTried.contains(id)) continue;
    // Marked before the read and kept after a failure, so a post is asked for at most once between
    // clears.
    enrichTried.insert(id);
    reads.push_back(enrichOne(row, id, generation, user));
  }
  if (reads.empty()) co_return;
  // QCoro tasks start when called, so these reads are already under way together and the loop only
  // gathers them.
  for (auto& read : reads) co_await read;
  if (!self || !self->current(generation, user)) co_return;
  Json posts = Json::array();
  // Hands over all rows filled since the last clear, not just those of this load.
  for (const Json& value : std::as_const(self->enriched)) posts.push_back(value);
  try {
    co_await self->sources.rememberCategories(user, std::move(posts));
  } catch (...) {
    // Filled categories are kept in memory either way.
  }
  if (self && self->current(generation, user)) Q_EMIT self->changed();
}

void QuickFeedStore::remember(qint64 id) {
  if (seenSet.contains(id)) return;
  seenSet.insert(id);
  seenOrder.append(id);
}

QCoro::Task<> QuickFeedStore::load(bool refresh) {
  // Must come before the loading check: clear resets that flag, so a load still running for the
  // former user cannot block the new one.
  if (sources.uid() != owner) clear(false);
  const qint64 user = sources.uid();
  if (isLoading || user <= 0 || (isExhausted && !refresh)) co_return;
  // Taken after the possible clear, which raises the generation; an earlier copy would make this
  // load stale at once.
  const int generation = clearGeneration;
  isLoading = true;
  isRefreshing = refresh;
  note.clear();
  if (refresh) {
    usedPages.clear();
    seenOrder.clear();
    seenSet.clear();
    // A refresh forgets what was offered before, except the posts now on show, so the new batch
    // does not repeat them.
    for (const Json& post : shown) remember(api::number(member(post, "id")));
  }
  Q_EMIT changed();
  QPointer<QuickFeedStore> self(this);
  try {
    co_await batch(refresh, generation, user);
  } catch (...) {
    if (self && self->current(generation, user)) self->note = failedText;
  }
  // A stale load leaves the flags alone: clear has reset them, and a newer load may have set them
  // again.
  if (!self || !self->current(generation, user)) co_return;
  isRefreshing = false;
  isLoading = false;
  Q_EMIT changed();
}

QCoro::Task<> QuickFeedStore::batch(bool refresh, int generation, qint64 user) {
  QPointer<QuickFeedStore> self(this);
  // Comes before the weights are taken, so categories filled in now already steer this batch.
  co_await enrich(generation, user);
  if (!self || !self->current(generation, user)) co_return;
  const quick_feed::Interests weights = interests();
  QSet<qint64> readIds;
  for (const Json& row : historyRows()) readIds.insert(api::number(member(row, "id")));

  // Candidates keep the place of their first copy; a later copy replaces the value.
  QList<qint64> order;
  QHash<qint64, Json> candidates;
  std::exception_ptr lastFailure;
  for (int round = 0; round < rounds && order.size() < enoughCandidates; ++round) {
    const qint64 category = self->interestCategory(weights);
    std::vector<QCoro::Task<Json>> samples;
    samples.push_back(self->sample(category, generation, user));
    // Pairs the drawn category with a page of the whole list, so posts from outside the reader's
    // interests stay in the mix. Both reads run at the same time.
    if (category != 0) samples.push_back(self->sample(0, generation, user));
    std::vector<Json> answered;
    int failed = 0;
    for (auto& pending : samples) {
      try {
        answered.push_back(co_await pending);
      } catch (...) {
        lastFailure = std::current_exception();
        ++failed;
      }
    }
    if (!self || !self->current(generation, user)) co_return;
    for (const Json& rows : answered) {
      for (const Json& row : rows) {
        const qint64 id = api::number(member(row, "id"));
        if (id < 1 || self->seenSet.contains(id) || readIds.contains(id)) continue;
        // A missing or null status passes; any other value than "publish" drops the post.
        if (row.contains("status") && !row["status"].is_null() &&
            api::text(row["status"]) != QLatin1String("publish"))
          continue;
        if (!candidates.contains(id)) order.append(id);
        candidates.insert(id, row);
      }
    }
    // Another round is pointless when every read of this one failed; one success is enough to go
    // on.
    if (failed == int(samples.size())) break;
  }
  // A failure surfaces only when nothing was gathered; otherwise the batch is made from what did
  // arrive.
  if (order.isEmpty() && lastFailure) std::rethrow_exception(lastFailure);

  struct Scored {
    double score;
    qint64 id;
  };
  std::vector<Scored> scored;
  for (qint64 id : order) {
    double bonus = 0;
    double sum = 0;
    const Json candidate = candidates.value(id);
    for (const Json& category : api::rows(member(candidate, "categories"))) {
      const qint64 cid = api::number(member(category, "id"));
      for (const auto& [wid, weight] : weights) {
        if (wid == cid) sum += weight;
      }
    }
    // The bonus is flat, however large the summed weight, so it tilts the order without fixing it:
    // a matching post drawing 0.2 scores 0.85 and still loses to another drawing 0.9.
    if (sum > 0) bonus = interestBonus;
    scored.push_back({self->random->real() + bonus, id});
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  if (scored.size() > size_t(quick_feed::batchSize)) scored.resize(size_t(quick_feed::batchSize));
  // Shuffles the chosen posts from the end down, since score order would push the matching ones to
  // the front.
  for (size_t i = scored.size(); i > 1; --i) {
    const size_t j = size_t(self->random->below(qint64(i)));
    std::swap(scored[i - 1], scored[j]);
  }

  // A refresh that finds nothing keeps the posts on show and only sets the message.
  const bool replaced = refresh && !scored.empty();
  if (replaced) self->shown = Json::array();
  for (const Scored& pick : scored) {
    self->shown.push_back(candidates.value(pick.id));
    self->remember(pick.id);
  }
  // Trims in bulk rather than at each post: 3010 ids lose the oldest 1010, which may then be
  // offered again. The list and the set must lose the same ids.
  if (self->seenOrder.size() > quick_feed::seenCap) {
    const qsizetype drop = self->seenOrder.size() - quick_feed::seenKept;
    for (qsizetype i = 0; i < drop; ++i) self->seenSet.remove(self->seenOrder.at(i));
    self->seenOrder.remove(0, drop);
  }
  // Stops further loads until a refresh or a clear. A batch that threw never gets here, so a
  // failure does not mark the feed as exhausted.
  self->isExhausted = scored.empty();
  if (refresh && scored.empty()) self->note = emptyRefreshText;
  // Sent after the list is filled, so a listener reading the posts finds the new batch.
  if (replaced) Q_EMIT self->postsReset();
}

// Empties the store for the present user. Raising the generation is what makes loads in flight
// drop their answers and leave the reset flags alone.
void QuickFeedStore::clear(bool notify) {
  ++clearGeneration;
  owner = sources.uid ? sources.uid() : 0;
  shown = Json::array();
  enriched.clear();
  enrichTried.clear();
  pageCounts.clear();
  usedPages.clear();
  seenOrder.clear();
  seenSet.clear();
  isExhausted = false;
  isRefreshing = false;
  isLoading = false;
  note.clear();
  Q_EMIT postsReset();
  if (notify) Q_EMIT changed();
}
