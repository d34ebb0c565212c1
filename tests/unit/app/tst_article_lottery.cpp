// The article lottery: its times and entry rule, and the card's states against the TLS fake site.
#include <QtTest>

#include "core/reader/article_lottery.h"
#include "core/state/app_state.h"
#include "fake_site_reading.h"
#include "site_fixture.h"
#include "test_await.h"
#include "ui/reader/article_lottery_state.h"

using Json = nlohmann::ordered_json;

namespace {

// Drives a lottery card against a loopback fake site and checks the card's texts, its messages and
// the requests that reach the site. The time and entry rules are first called directly on JSON.
// The card tests then share one path: init seeds lottery 9, the test edits it, card() builds a
// card that starts reading it, and the test waits for loading() to fall before acting. Signing in
// has two halves, the app state and signedIn for the fake site, and they must agree. The clock is
// fixed at this moment, 10:00:00 in the site's UTC+8 time.
const QDateTime kNow = QDateTime(QDate(2024, 5, 1), QTime(2, 0), Qt::UTC);

// Open at kNow: it runs from a month before to a month after, with both flags false, so a test
// closes it by changing one field. One prize count is text and the other a number, since the card
// has to read both.
Json openLottery(qint64 id) {
  Json info = Json::parse(R"({"name": "夏日抽奖", "description": "<p>三份<b>周边</b></p>", "point": 5,
    "participant_count": 7, "start_at": "2024-04-01 10:00:00", "end_at": "2024-06-01 10:00:00",
    "prizes": [{"name": "一等奖", "count": "1"}, {"name": "二等奖", "count": 2}], "is_finished": false,
    "is_published": false})");
  info["id"] = id;
  return info;
}

}  // namespace

class ArticleLotteryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SiteFixture> fixture;
  // Built on the fixture's server, so it has to go before the fixture does.
  std::unique_ptr<FakeReadingSite> reading;
  std::unique_ptr<AppState> state;
  // The account the fake site takes requests to come from, with 0 for nobody. It is separate from
  // the app state's own sign-in.
  qint64 signedIn = 0;

  // A card for lottery 9 with a scripted confirmation and a record of its messages.
  struct Card {
    ArticleLotteryState lottery;
    // Holds confirmation bodies and notifications in one list, so their order can be checked too.
    QStringList messages;
    int asked = 0;
    // Read when the dialog is asked, so a test can change it after the card is built.
    bool answer = true;
  };
  std::unique_ptr<Card> card() {
    auto c = std::make_unique<Card>();
    // The callbacks outlive this function, so they hold the heap address, which stays the same
    // when the unique_ptr is returned. A reference to the local c would dangle.
    Card* raw = c.get();
    c->lottery.setClock([] { return kNow; });
    c->lottery.setNotify([raw](const QString& text) { raw->messages << text; });
    // The texts are taken by value because a coroutine keeps its own copies of such parameters.
    c->lottery.setConfirm([raw](QString, QString body, QString) -> QCoro::Task<bool> {
      ++raw->asked;
      raw->messages << body;
      co_return raw->answer;
    });
    // Setting the id and state is enough to start the read, as no test calls load() on a new card.
    // The clock and callbacks are therefore set first.
    c->lottery.setLotteryId(9);
    c->lottery.setAppState(state.get());
    return c;
  }

 private Q_SLOTS:
  void lotteryTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // A time without a zone is site time, UTC+8: 10:00 becomes 02:00 UTC.
    QTest::newRow("site time") << "2024-05-01 10:00:00" << QDateTime(QDate(2024, 5, 1), QTime(2, 0), Qt::UTC);
    QTest::newRow("utc") << "2024-05-01T10:00:00Z" << QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    // A zone in the text wins over the site's: 10:00 at +0900 is 01:00 UTC.
    QTest::newRow("own zone") << "2024-05-01 10:00:00+0900"
                              << QDateTime(QDate(2024, 5, 1), QTime(1, 0), Qt::UTC);
    // An invalid QDateTime stands for "no time" in the expected column.
    QTest::newRow("unreadable") << "下周" << QDateTime();
    QTest::newRow("empty") << "  " << QDateTime();
  }
  void lotteryTimes() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto time = article_lottery::lotteryTime(Json(text.toStdString()));
    QCOMPARE(time.has_value(), expected.isValid());
    if (time) QCOMPARE(time->toUTC(), expected);
  }

  void canEnter_data() {
    QTest::addColumn<QString>("patch");
    QTest::addColumn<bool>("expected");
    QTest::newRow("open") << "{}" << true;
    QTest::newRow("unparsable end does not block") << R"({"end_at": "不限"})" << true;
    // Flags count only as a JSON true; the number 1 and the text "true" leave the lottery open.
    QTest::newRow("participated 1 or text do not count")
        << R"({"participated": 1, "is_finished": "true"})" << true;
    QTest::newRow("participated") << R"({"participated": true})" << false;
    QTest::newRow("finished") << R"({"is_finished": true})" << false;
    QTest::newRow("published") << R"({"is_published": true})" << false;
    // One second after kNow in site time, 02:00:01 UTC. The row below ends one second before it.
    QTest::newRow("not started") << R"({"start_at": "2024-05-01 10:00:01"})" << false;
    QTest::newRow("ended") << R"({"end_at": "2024-05-01T01:59:59Z"})" << false;
  }
  void canEnter() {
    QFETCH(QString, patch);
    QFETCH(bool, expected);
    Json info = openLottery(9);
    // A merge patch replaces just the keys it names, so each row tests one departure from the open
    // lottery.
    info.merge_patch(Json::parse(patch.toStdString()));
    QCOMPARE(article_lottery::lotteryCanEnter(info, kNow), expected);
    // Nothing in an empty object closes the lottery, yet it must not count as open.
    QVERIFY(!article_lottery::lotteryCanEnter(Json::object(), kNow));
  }

  void init() {
    fixture = std::make_unique<SiteFixture>();
    fixture->addUser(7, "mika", "美香");
    reading = std::make_unique<FakeReadingSite>(*fixture->site);
    // Asked at request time, so setting signedIn later takes effect without rebuilding the site.
    reading->user = [this] { return signedIn; };
    reading->lotteries[9].info = openLottery(9);
    state = fixture->startedState();
  }
  // Tears down in reverse order of building. One test object serves all rows, so signedIn must be
  // reset by hand.
  void cleanup() {
    state.reset();
    reading.reset();
    fixture.reset();
    signedIn = 0;
  }

  void signedOutSeesTheCardButCannotTakePart() {
    auto c = card();
    QTRY_VERIFY(!c->lottery.loading());
    QCOMPARE(c->lottery.name(), QStringLiteral("夏日抽奖"));
    QCOMPARE(c->lottery.description(), QStringLiteral("三份周边"));
    QCOMPARE(c->lottery.countLine(), QStringLiteral("7 人参与 · 5 积分"));
    QCOMPARE(c->lottery.deadline(), QStringLiteral("截止：2024-06-01 10:00:00"));
    QCOMPARE(c->lottery.prizes().size(), 2);
    QCOMPARE(c->lottery.prizes()[0].toMap()["count"].toLongLong(), 1);
    // Signed out, there is no entry to ask about, so the query leaves out the include.
    QVERIFY(!fixture->site->requestsTo("/api/v1/lottery/info").last().rawQuery.contains("include"));
    // The button stays enabled so that pressing it can tell the user to sign in. The single
    // message below also shows that no confirmation was asked.
    QVERIFY(c->lottery.buttonEnabled());
    test::await(c->lottery.participate());
    QCOMPARE(c->messages, QStringList{"登录后才可以参与抽奖"});
    QVERIFY(fixture->site->requestsTo("/api/v1/lottery/participate").isEmpty());
  }

  void takingPartAfterConfirmation() {
    fixture->signIn(*state, "mika");
    signedIn = 7;
    auto c = card();
    QTRY_VERIFY(!c->lottery.loading());
    QCOMPARE(fixture->site->requestsTo("/api/v1/lottery/info").last().queryItem("include"),
             QStringLiteral("participated"));
    QCOMPARE(c->lottery.buttonText(), QStringLiteral("参与抽奖"));
    test::await(c->lottery.participate());
    // The confirmation names the cost, 5 from "point", and comes before the result.
    QCOMPARE(c->messages, (QStringList{"夏日抽奖\n将扣除 5 点积分。", "参与成功"}));
    QCOMPARE(fixture->site->requestsTo("/api/v1/lottery/participate").last().json(),
             Json::parse(R"({"id":"9"})"));
    QVERIFY(reading->lotteries[9].participants.contains(7));
    QCOMPARE(c->lottery.buttonText(), QStringLiteral("已参与"));
    QCOMPARE(c->lottery.buttonIcon(), QStringLiteral("check"));
    QVERIFY(!c->lottery.buttonEnabled());
    // A new card reads the entry back from the site.
    auto again = card();
    QTRY_VERIFY(!again->lottery.loading());
    QCOMPARE(again->lottery.buttonText(), QStringLiteral("已参与"));
  }

  void declinedOrEndedMeanwhileSendsNothing() {
    fixture->signIn(*state, "mika");
    signedIn = 7;
    auto c = card();
    QTRY_VERIFY(!c->lottery.loading());
    c->answer = false;
    test::await(c->lottery.participate());
    QCOMPARE(c->asked, 1);
    reading->lotteries[9].info["end_at"] = "2024-05-01 09:00:00";  // 01:00 UTC, before now
    // participate() reads the lottery again before asking, so it sees the end time changed behind
    // the card's back.
    test::await(c->lottery.participate());
    QCOMPARE(c->asked, 1);  // re-read, ended: no dialog
    QCOMPARE(c->lottery.stateLine(), QStringLiteral("抽奖已结束，请等待开奖结果"));
    QVERIFY(!c->lottery.buttonEnabled());
    QVERIFY(fixture->site->requestsTo("/api/v1/lottery/participate").isEmpty());
  }

  void aLostAnswerIsSettledByTheSite_data() {
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("expected");
    QTest::newRow("recorded, answer lost") << true << "官网已确认参与成功";
    QTest::newRow("refused") << false << "操作结果暂未确认，请刷新抽奖状态后再试";
  }
  // Either way the card gets no usable answer to its request and settles the matter by what the
  // site has recorded. The button text must follow that record, and busy() must fall again.
  void aLostAnswerIsSettledByTheSite() {
    QFETCH(bool, recorded);
    QFETCH(QString, expected);
    fixture->signIn(*state, "mika");
    signedIn = 7;
    if (recorded)
      reading->lotteries[9].loseAnswer = true;
    else
      reading->lotteries[9].participateStatus = 500;
    auto c = card();
    QTRY_VERIFY(!c->lottery.loading());
    test::await(c->lottery.participate());
    QCOMPARE(c->messages.last(), expected);
    QVERIFY(!c->lottery.busy());
    QCOMPARE(c->lottery.buttonText(), recorded ? QStringLiteral("已参与") : QStringLiteral("参与抽奖"));
  }

  // "prize" is an index into the prizes, as number or text. Groups follow first appearance: 1
  // gives 二等奖, "0" gives 一等奖, and 5, out of range, falls under the plain 奖品. The winner without a
  // nickname is left out.
  void winnersGroupedByPrize() {
    reading->lotteries[9].info["is_published"] = true;
    reading->lotteries[9].winners = Json::parse(R"([
      {"prize": 1, "user": {"nickname": "甲"}}, {"prize": "0", "user": {"nickname": "乙"}},
      {"prize": 1, "user": {"nickname": "丙"}}, {"prize": 0, "user": {}}, {"prize": 5, "user": {"nickname": "丁"}}])");
    auto c = card();
    QTRY_VERIFY(!c->lottery.loading());
    QCOMPARE(c->lottery.buttonText(), QStringLiteral("查看中奖用户"));
    QVERIFY(c->lottery.buttonEnabled());
    QString shown;
    connect(&c->lottery, &ArticleLotteryState::winnersShown, this,
            [&](const QString& text) { shown = text; });
    test::await(c->lottery.winners());
    QCOMPARE(shown, QStringLiteral("二等奖：甲，丙\n\n一等奖：乙\n\n奖品：丁"));
    const RecordedRequest asked = fixture->site->requestsTo("/api/v1/lottery/winners").last();
    // Decoded first, because the brackets may travel percent-encoded.
    QVERIFY(QUrl::fromPercentEncoding(asked.rawQuery.toUtf8()).contains(QStringLiteral("with[0]=user")));
    QCOMPARE(asked.queryItem("all"), QStringLiteral("1"));
    QCOMPARE(article_lottery::winnersText(Json::object(), Json::array()), QStringLiteral("暂未公布中奖用户"));
  }

  // An answer carrying another id, 10 for 9, is treated as a failed load and none of it is kept.
  void aWrongOrFailingInfoShowsTheLoadMessage() {
    reading->lotteries[9].info["id"] = 10;
    auto c = card();
    QTRY_VERIFY(!c->lottery.loading());
    QCOMPARE(c->lottery.message(), QStringLiteral("抽奖信息暂时无法加载，请重试"));
    QVERIFY(c->lottery.info().empty());
    reading->lotteries[9].info["id"] = 9;
    // The wait below relies on loading() being true already when load() returns.
    c->lottery.load();
    QTRY_VERIFY(!c->lottery.loading());
    QCOMPARE(c->lottery.message(), QString());
    QCOMPARE(c->lottery.name(), QStringLiteral("夏日抽奖"));
  }

  // The start is one second after kNow. The line shows the site's own text, not a converted time.
  void notStartedShowsItsStart() {
    reading->lotteries[9].info["start_at"] = "2024-05-01 10:00:01";
    auto c = card();
    QTRY_VERIFY(!c->lottery.loading());
    QCOMPARE(c->lottery.stateLine(), QStringLiteral("尚未开始 · 2024-05-01 10:00:01"));
    QVERIFY(!c->lottery.buttonEnabled());
  }
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class lives in a
// source file.
QTEST_MAIN(ArticleLotteryTest)
#include "tst_article_lottery.moc"
