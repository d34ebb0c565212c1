// The quick feed against a scripted site: page choice, candidates and their filters, exhaustion,
// refreshes, the seen-set trim, history enrichment, failures and a clear while a batch loads.
#include <QTest>
#include <deque>

#include "core/feeds/quick_feed_store.h"
#include "core/net/api.h"
#include "feeds_helper.h"
#include "test_await.h"

namespace {

// Reals come from a script (0.5 once it runs out); bounded draws are always 0, so the page
// choice starts at page 1 and the shuffle is a fixed permutation.
class ScriptedRandom : public QuickFeedRandom {
 public:
  explicit ScriptedRandom(std::deque<double>* reals) : reals(reals) {}
  double real() override {
    if (reals->empty()) return 0.5;
    const double r = reals->front();
    reals->pop_front();
    return r;
  }
  qint64 below(qint64) override { return 0; }
  std::deque<double>* reals;
};

Json category(qint64 id, Json children = Json::array()) {
  return Json{{"id", id}, {"name", "分类" + std::to_string(id)}, {"children", std::move(children)}};
}

Json historyRow(qint64 id, Json categories) {
  return Json{{"id", id}, {"categories", std::move(categories)}};
}

qint64 param(const Json& params, const char* name) { return api::number(params.value(name, Json())); }

struct Fixture {
  qint64 uid = 5;
  Json tree = Json::array();
  Json history = Json::array();
  std::deque<double> reals;
  FakeReads site;
  QList<Json> remembered;
  // Posts per list page: (category, page) → how many rows; 24 unless set.
  std::function<int(qint64 category, qint64 page)> rowsOf = [](qint64, qint64) { return 24; };
  qint64 totalPages = 1;
  std::unique_ptr<QuickFeedStore> store;

  Fixture() {
    site.answer = [this](const QString& path, const Json& params) -> Json {
      if (path == "post/info") {
        const qint64 id = param(params, "id");
        return Json{{"data", {{"id", id}, {"categories", Json::array({category(40 + id)})}}}};
      }
      const qint64 cat = param(params, "category_in[0]");
      const qint64 page = param(params, "page");
      Json rows = Json::array();
      for (int i = 0; i < rowsOf(cat, page); ++i) {
        rows.push_back(post(cat * 1000000 + page * 100 + i + 1, 9, nullptr,
                            {{"categories", Json::array({category(cat == 0 ? 99 : cat)})}}));
      }
      return listPage(std::move(rows), totalPages);
    };
    QuickFeedSources sources;
    sources.uid = [this] { return uid; };
    sources.categories = [this] { return tree; };
    sources.read = site.reader();
    sources.history = [this] { return history; };
    sources.rememberCategories = [this](qint64, Json posts) -> QCoro::Task<> {
      remembered.append(posts);
      co_return;
    };
    store = std::make_unique<QuickFeedStore>(std::move(sources), std::make_unique<ScriptedRandom>(&reals));
  }
  QList<FakeReads::Call> lists() const { return site.callsTo("post/list"); }
};

}  // namespace

class QuickFeedStoreTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void pageCounts_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("pages");
    QTest::newRow("total_pages") << QByteArray(R"({"meta":{"pagination":{"total_pages":7,"last_page":3}}})")
                                 << qint64(7);
    QTest::newRow("zero falls through")
        << QByteArray(R"({"meta":{"pagination":{"total_pages":0,"last_page":3}}})") << qint64(3);
    QTest::newRow("meta last_page") << QByteArray(R"({"meta":{"last_page":"4"}})") << qint64(4);
    QTest::newRow("own last_page") << QByteArray(R"({"last_page":5.9})") << qint64(5);
    QTest::newRow("total over per page")
        << QByteArray(R"({"meta":{"pagination":{"total":49,"per_page":24}}})") << qint64(3);
    QTest::newRow("meta totals") << QByteArray(R"({"meta":{"total":48,"per_page":"24"}})") << qint64(2);
    QTest::newRow("pagination total wins")
        << QByteArray(R"({"meta":{"pagination":{"total":0},"total":100,"per_page":10}})") << qint64(1);
    QTest::newRow("nothing") << QByteArray(R"({"data":[]})") << qint64(1);
  }
  void pageCounts() {
    QFETCH(QByteArray, answer);
    QFETCH(qint64, pages);
    QCOMPARE(quick_feed::quickFeedPages(Json::parse(answer.toStdString())), pages);
  }

  void interestsWeighNewerRowsMore() {
    const Json tree = Json::array({category(1, Json::array({category(2)})), category(3)});
    Json history = Json::array();
    history.push_back(historyRow(10, Json::array({category(2), category(2), category(77)})));
    for (int i = 1; i < 8; ++i) history.push_back(historyRow(10 + i, Json::array()));
    history.push_back(historyRow(30, Json::array({category(3), "text"})));
    const quick_feed::Interests weights = quick_feed::quickFeedInterests(history, tree);
    QCOMPARE(weights.size(), size_t(2));
    QCOMPARE(weights[0].first, qint64(2));  // once per row, and 77 is not in the tree
    QCOMPARE(weights[0].second, 1.0);
    QCOMPARE(weights[1].first, qint64(3));
    QCOMPARE(weights[1].second, 0.5);
    // Without a tree every id counts.
    QCOMPARE(quick_feed::quickFeedInterests(history, Json::array()).size(), size_t(3));
  }

  void withoutHistorySamplesAllPostsFromPageOne() {
    Fixture f;
    f.totalPages = 3;
    test::await(f.store->load());
    QCOMPARE(f.lists().size(), 1);  // 24 candidates after one round
    QCOMPARE(param(f.lists()[0].params, "page"), qint64(1));
    QVERIFY(!f.lists()[0].params.contains("category_in[0]"));
    QCOMPARE(f.lists()[0].params.value("include", ""), std::string("user,categories:simple"));
    QCOMPARE(f.store->posts().size(), size_t(24));
    QVERIFY(f.store->preferredCategories().empty());
    QVERIFY(!f.store->loading() && !f.store->exhausted() && f.store->message().isEmpty());
    // The next batch takes a page not read yet among the three known ones.
    test::await(f.store->load());
    QCOMPARE(param(f.lists()[1].params, "page"), qint64(2));
    QCOMPARE(f.store->posts().size(), size_t(48));
  }

  void interestsSampleTheirCategoryAndAllPosts() {
    Fixture f;
    f.tree = Json::array({category(1), category(2), category(3)});
    f.history = Json::array(
        {historyRow(500, Json::array({category(2)})), historyRow(501, Json::array({category(3)}))});
    f.rowsOf = [](qint64, qint64) { return 5; };  // too few: three rounds
    f.reals = {0.9};  // r = 0.9 × (1 + 8/9) is above the first weight: the second interest, category 3
    test::await(f.store->load());
    // Round 1 reads category 3 and all posts; round 2 picks category 2 (r = 0.5 × the sum), while
    // the one page of all posts is used up; round 3 finds no unread page at all.
    QCOMPARE(f.lists().size(), 3);
    QCOMPARE(param(f.lists()[0].params, "category_in[0]"), qint64(3));
    QVERIFY(!f.lists()[1].params.contains("category_in[0]"));
    const Json preferred = f.store->preferredCategories();
    QCOMPARE(preferred.size(), size_t(2));
    QCOMPARE(api::number(preferred[0]["id"]), qint64(2));  // the newer row weighs more
  }

  void candidatesSkipSeenReadAndUnpublished() {
    Fixture f;
    f.history = Json::array({historyRow(2, Json::array({category(9)}))});
    f.site.answer = [](const QString&, const Json&) {
      return listPage(
          Json::array({post(1, 9), post(2, 9), post(0, 9), post(3, 9, nullptr, {{"status", "draft"}}),
                       post(4, 9, nullptr, {{"status", nullptr}}),
                       post(5, 9, nullptr, {{"status", "publish"}}),
                       post(1, 9, nullptr, {{"title", "later copy"}})}),
          1);
    };
    test::await(f.store->load());
    QList<qint64> ids;
    for (const Json& p : f.store->posts()) ids.append(api::number(p["id"]));
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<qint64>{1, 4, 5}));
    for (const Json& p : f.store->posts()) {
      if (api::number(p["id"]) == 1) QCOMPARE(p.value("title", ""), std::string("later copy"));
    }
    // A refresh never offers what is on screen: the list has nothing new, so the posts stay.
    test::await(f.store->load(true));
    QCOMPARE(f.store->posts().size(), size_t(3));
    QCOMPARE(f.store->message(), QStringLiteral("暂时没有新的推荐，稍后再来换一批吧"));
    QVERIFY(f.store->exhausted());
  }

  void exhaustionAndRefresh() {
    Fixture f;
    int rows = 1;
    f.rowsOf = [&rows](qint64, qint64 page) { return page == 1 ? rows : 0; };
    test::await(f.store->load());
    QCOMPARE(f.store->posts().size(), size_t(1));
    QVERIFY(!f.store->exhausted());  // one post keeps the feed open
    test::await(f.store->load());    // page 1 is used, the count is 1: nothing to read
    QVERIFY(f.store->exhausted());
    QVERIFY(f.store->message().isEmpty());
    const qsizetype reads = f.site.calls.size();
    test::await(f.store->load());
    QCOMPARE(f.site.calls.size(), reads);  // exhausted: plain loads do nothing
    rows = 3;
    test::await(f.store->load(true));  // the page is read again; the post on screen is skipped
    QCOMPARE(f.store->posts().size(), size_t(2));
    QVERIFY(!f.store->exhausted());
  }

  void seenSetIsTrimmedToTheNewest() {
    Fixture f;
    f.totalPages = 200;
    for (int batch = 0; batch < 125; ++batch) test::await(f.store->load());
    QCOMPARE(f.store->seen().size(), qsizetype(3000));
    const qint64 oldest = f.store->seen().front();
    const qint64 kept = f.store->seen().at(1024);
    test::await(f.store->load());
    QCOMPARE(f.store->seen().size(), qsizetype(2000));
    QVERIFY(!f.store->seen().contains(oldest));
    QCOMPARE(f.store->seen().front(), kept);  // 3024 seen: the 1024 oldest go
  }

  void failures() {
    Fixture f;
    bool allFail = true;
    f.site.answer = [&](const QString&, const Json& params) -> Json {
      if (allFail || params.contains("category_in[0]")) throw ApiFailure(500, "坏了");
      return listPage(Json::array({post(1, 9)}), 1);
    };
    test::await(f.store->load());
    QCOMPARE(f.store->message(), QStringLiteral("推荐暂时未能加载，请检查网络后重试"));
    QVERIFY(!f.store->loading() && !f.store->exhausted());
    QCOMPARE(f.site.calls.size(), 1);  // every sample of the round failed: no further round
    // The failed page may be read again; one failing sample of two costs only that sample.
    allFail = false;
    f.tree = Json::array({category(4)});
    f.history = Json::array({historyRow(800, Json::array({category(4)}))});
    test::await(f.store->load());
    QCOMPARE(f.store->posts().size(), size_t(1));
    QVERIFY(f.store->message().isEmpty());
  }

  void enrichmentAsksSixRowsOncePerLifetime() {
    Fixture f;
    f.totalPages = 50;
    f.history = Json::array({historyRow(0, Json::array()), Json{{"id", "x"}}});
    for (int id = 1; id <= 8; ++id) f.history.push_back(historyRow(id, Json::array()));
    test::await(f.store->load());
    QCOMPARE(f.site.callsTo("post/info").size(), 6);
    for (const auto& call : f.site.callsTo("post/info")) {
      QVERIFY(param(call.params, "id") >= 1);
      QCOMPARE(param(call.params, "exclude_view"), qint64(1));
    }
    QCOMPARE(f.remembered.size(), 1);
    QCOMPARE(f.remembered[0].size(), size_t(6));
    // Filled categories count as interests (41 for post 1 …).
    QCOMPARE(f.store->preferredCategories().size(), size_t(0));  // not in the (empty) tree's nodes
    QVERIFY(!f.store->interests().empty());
    test::await(f.store->load());
    QCOMPARE(f.site.callsTo("post/info").size(), 8);  // the last two, never the first six again
    test::await(f.store->load());
    QCOMPARE(f.site.callsTo("post/info").size(), 8);
  }

  void clearWhileLoadingDropsTheBatch() {
    Fixture f;
    f.site.hold();
    auto running = f.store->load();
    QVERIFY(f.store->loading());
    f.uid = 6;
    f.store->clear();
    QVERIFY(!f.store->loading());
    f.site.release();
    test::await(std::move(running));
    QVERIFY(f.store->posts().empty());
    QVERIFY(!f.store->loading() && f.store->message().isEmpty());
    // A load under another user than the last clear's starts afresh.
    test::await(f.store->load());
    QCOMPARE(f.store->posts().size(), size_t(24));
  }

  void signedOutOrBusyLoadsNothing() {
    Fixture f;
    f.uid = 0;
    test::await(f.store->load());
    QVERIFY(f.site.calls.isEmpty());
    f.uid = 5;
    f.site.hold();
    auto first = f.store->load();
    auto second = f.store->load(true);
    test::await(std::move(second));
    f.site.release();
    test::await(std::move(first));
    QCOMPARE(f.lists().size(), 1);
  }
};

QTEST_GUILESS_MAIN(QuickFeedStoreTest)
#include "tst_quick_feed_store.moc"
