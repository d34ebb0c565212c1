// The cache settings dialog's controller: the megabyte text, the count, the switch, and the clear
// with its order, its messages and a failure in the middle.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "base/completion.h"
#include "core/feeds/following_feed_store.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/state/preferences.h"
#include "pages/settings/cache_settings_state.h"
#include "test_await.h"

using test::await;

// Tests the cache dialog's controller against a real BrowseCache in a temporary directory and an
// AppState that uses it. The controller tests start from the two cached entries and one site
// profile that init() puts in place, run count(), clear() or setEnabled(), and then check both
// what the controller says and what is left in the cache and the state. Confirmation and image
// clearing are callbacks on the controller, so a test can answer, delay, throw or destroy the
// controller at an exact point of the clear.
class CacheSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root;
  // AppState is given a plain pointer to this cache, so the cache must outlive state; the member
  // order gives the same sequence on destruction.
  std::unique_ptr<BrowseCache> cache;
  std::unique_ptr<AppState> state;

  QString cacheDir() const { return root->filePath("browse-cache"); }
  // Looks at the disk itself, independent of the controller's statistics; the two writes in init()
  // make this 2.
  int files() const { return int(QDir(cacheDir()).entryList(QDir::Files).size()); }

  // A dialog controller that confirms with `yes`.
  std::unique_ptr<CacheSettingsState> dialog(bool yes = true) {
    auto controller = std::make_unique<CacheSettingsState>();
    controller->setAppState(state.get());
    // The answer is captured by value because the callback runs long after dialog() has returned.
    controller->feedback().confirm = [yes](QString, QString, QString) -> QCoro::Task<bool> { co_return yes; };
    return controller;
  }

 private Q_SLOTS:
  // Qt Test runs this before each test function and each data row. The directory comes first
  // because cacheDir() reads root.
  void init() {
    root = std::make_unique<QTemporaryDir>();
    cache = std::make_unique<BrowseCache>();
    cache->setDirectory(cacheDir());
    AppState::Options options;
    options.supportDirectory = root->path();
    options.cache = cache.get();
    state = std::make_unique<AppState>(options);
    // 1,048,576 bytes here and 524,288 in the next entry make 1,572,864, which the dialog shows as
    // "1.5 MB" and 2 entries.
    await(cache->write(QStringLiteral("site:1:posts"), QByteArray(1024 * 1024, 'a'), cache->generation()));
    await(cache->write(QStringLiteral("site:1:post"), QByteArray(512 * 1024, 'b'), cache->generation()));
    state->siteProfiles().insert(7, Json::object());
  }
  // Tears down in the reverse order of init(): the user of the cache, the cache, then the
  // directory beneath it.
  void cleanup() {
    state.reset();
    cache.reset();
    root.reset();
  }

  void megabytes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0.0 MB";
    QTest::newRow("one and a half") << qint64(1572864) << "1.5 MB";
    // A megabyte is 1,048,576 bytes here: 1,100,000 divided by that is about 1.049, hence "1.0";
    // dividing by a million would give "1.1".
    QTest::newRow("rounds to one decimal") << qint64(1100000) << "1.0 MB";
    QTest::newRow("limit") << qint64(201326592) << "192.0 MB";
  }
  void megabytes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(cache_settings::megabytes(bytes), text);
  }

  void countsOnceThenShowsSizeAndEntries() {
    auto controller = dialog();
    QVERIFY(!controller->counted());
    QCOMPARE(controller->sizeText(), QStringLiteral("正在统计…"));
    QCOMPARE(controller->countText(), QStringLiteral("本机浏览资料"));
    await(controller->count());
    QCOMPARE(controller->sizeText(), QStringLiteral("1.5 MB"));
    QCOMPARE(controller->countText(), QStringLiteral("2 个缓存项目"));
  }

  void clearRunsInOrderAndRecounts() {
    auto controller = dialog();
    await(controller->count());
    QStringList steps;
    controller->clearDecodedImages = [&] {
      // The browse cache is already empty, and the busy flag holds the controls.
      steps << QStringLiteral("images");
      QCOMPARE(files(), 0);
      QVERIFY(controller->busy());
      // Still 0 here and 1 after clear(), which places the feed's reset behind the image step.
      QCOMPARE(state->followingFeed().generation(), 0);
    };
    await(controller->clear());
    QCOMPARE(steps, QStringList{QStringLiteral("images")});
    QCOMPARE(state->followingFeed().generation(), 1);
    QVERIFY(state->siteProfiles().isEmpty());
    QCOMPARE(controller->notice(), QStringLiteral("浏览缓存已清理"));
    QCOMPARE(controller->sizeText(), QStringLiteral("0.0 MB"));
    QCOMPARE(controller->countText(), QStringLiteral("0 个缓存项目"));
    QVERIFY(!controller->busy());
  }

  void failureInTheMiddleSkipsTheRest() {
    auto controller = dialog();
    await(controller->count());
    // clear() has to turn this exception into a notice; if it escaped, the await below would throw
    // and fail the test.
    controller->clearDecodedImages = [] { throw std::runtime_error("images in use"); };
    await(controller->clear());
    QCOMPARE(files(), 0);  // the step before the failure ran
    QCOMPARE(state->followingFeed().generation(), 0);
    QCOMPARE(state->siteProfiles().size(), 1);
    QCOMPARE(controller->notice(), QStringLiteral("部分缓存暂时无法清理，请稍后重试"));
    // The statistics keep their earlier answer; the dialog stays usable.
    QCOMPARE(controller->sizeText(), QStringLiteral("1.5 MB"));
    QVERIFY(!controller->busy());
  }

  void cancelChangesNothing() {
    auto controller = dialog(false);
    await(controller->clear());
    QCOMPARE(files(), 2);
    QCOMPARE(state->siteProfiles().size(), 1);
    QCOMPARE(state->followingFeed().generation(), 0);
    QCOMPARE(controller->notice(), QString());
  }

  // The clear waits for the user's answer to the page's question, and nothing is cleared before it.
  void clearWaitsForTheAnswer() {
    auto controller = std::make_unique<CacheSettingsState>();
    controller->setAppState(state.get());
    QStringList asked;
    auto answered = std::make_shared<Completion>();
    controller->feedback().confirm = [&asked, answered](QString title, QString body,
                                                        QString action) -> QCoro::Task<bool> {
      asked << title << body << action;
      co_await wait(answered);
      co_return true;
    };
    // A QCoro task runs at once up to its first suspension, so the question has been asked by the
    // time this call returns.
    auto running = controller->clear();
    QCOMPARE(asked,
             (QStringList{
                 QStringLiteral("清理浏览缓存？"),
                 QStringLiteral(
                     "将删除已缓存的作品页面、列表、公开来源资料与图片。本机草稿、账号和投稿习惯会保留。"),
                 QStringLiteral("清理")}));
    QVERIFY(!controller->busy());
    QCOMPARE(files(), 2);
    answered->finish();
    await(std::move(running));
    QCOMPARE(files(), 0);
    QCOMPARE(controller->notice(), QStringLiteral("浏览缓存已清理"));
  }

  // A dialog closed while its question is open clears nothing, whatever the late answer.
  void closedWhileAskingClearsNothing() {
    auto controller = std::make_unique<CacheSettingsState>();
    controller->setAppState(state.get());
    auto answered = std::make_shared<Completion>();
    controller->feedback().confirm = [answered](QString, QString, QString) -> QCoro::Task<bool> {
      co_await wait(answered);
      co_return true;
    };
    auto running = controller->clear();
    // Destroys the controller while its clear() is suspended in the question; the task in running
    // survives and must notice this when it resumes.
    controller.reset();
    answered->finish();
    await(std::move(running));
    QCOMPARE(files(), 2);
    QCOMPARE(state->siteProfiles().size(), 1);
  }

  void closingDuringTheClearLetsItFinish() {
    auto controller = dialog();
    // The unique_ptr becomes null inside the callback, so the address is kept apart to start the
    // call.
    CacheSettingsState* open = controller.get();
    controller->clearDecodedImages = [&] { controller.reset(); };
    await(open->clear());
    QVERIFY(!controller);
    // The feed and profile steps come after the image callback, so they ran although the
    // controller was already gone.
    QCOMPARE(state->followingFeed().generation(), 1);
    QVERIFY(state->siteProfiles().isEmpty());
  }

  void switchTakesEffectAndIsStored() {
    auto controller = dialog();
    int redraws = 0;
    connect(controller.get(), &CacheSettingsState::changed, this, [&] { ++redraws; });
    QVERIFY(controller->cacheEnabled());
    await(controller->setEnabled(false));
    QVERIFY(!cache->cacheEnabled());
    QVERIFY(!controller->cacheEnabled());
    // The switch has to reach three places: the live cache, the controller's own answer and the
    // stored preference.
    QCOMPARE(SettingsSection(state->preferences(), "cacheEnabled").read(), Json(false));
    QVERIFY(redraws > 0);
    await(controller->setEnabled(true));
    QVERIFY(cache->cacheEnabled());
  }
};

// These tests need an event loop but no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(CacheSettingsTest)
#include "tst_cache_settings.moc"
