/*
 * Turns dates, links, page titles and list responses into the short texts, decisions, icon names
 * and page totals the interface needs, and checks each result against a table. A slot ending in
 * `_data` fills the rows, and the slot of the same name without the ending runs once per row. The
 * time zone, deployment and clock are shared by the whole process, so they are set once before the
 * first slot, and the clock is handed back at the end. The expected dates hold only with that zone
 * and that clock.
 */
#include <QtTest>

#include "core/config/deployment.h"
#include "ui/shared_actions.h"

class SharedActionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // The expected times assume local time eight hours ahead of UTC, whatever machine runs the
    // tests, so this comes before any date is converted.
    qputenv("TZ", "Asia/Shanghai");
    Deployment deployment;
    // The article rows below use this same origin, so the two have to change together.
    deployment.siteOrigin = QStringLiteral("https://www.harbek.test");
    deployment::setCurrent(deployment);
    // "Now" is 2026-03-07 15:00 local time.
    shared::setClock([] { return QDateTime(QDate(2026, 3, 7), QTime(15, 0)); });
  }
  // An empty function replaces the fixed clock, so the set hour does not outlast this class.
  void cleanupTestCase() { shared::setClock({}); }

  void dateText_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    // Text that cannot be read as a date comes back unchanged instead of being blanked.
    QTest::newRow("not a date") << QStringLiteral("刚刚") << QStringLiteral("刚刚");
    QTest::newRow("earlier today") << QStringLiteral("2026-03-07T09:05:59") << QStringLiteral("今天 09:05");
    // This is about fifteen hours before the clock's 15:00, yet it gets a date and not 今天: the
    // calendar day decides, not the time elapsed. The 30 seconds are cut, not rounded up to
    // midnight.
    QTest::newRow("space for T, seconds dropped")
        << QStringLiteral("2026-03-06 23:59:30") << QStringLiteral("03-06 23:59");
    // Comparing month and day alone would call this today, so the year must take part, although it
    // is not shown.
    QTest::newRow("same day a year ago")
        << QStringLiteral("2025-03-07 10:00:00") << QStringLiteral("03-07 10:00");
    // 16:30 UTC plus eight hours is 00:30 on the 7th. The day therefore has to be judged after the
    // conversion, since the written date is the 6th.
    QTest::newRow("utc converted to local")
        << QStringLiteral("2026-03-06T16:30:00Z") << QStringLiteral("今天 00:30");
    // 08:00 at +09:00 is 23:00 UTC on the 6th, which is 07:00 on the 7th locally.
    QTest::newRow("offset converted")
        << QStringLiteral("2026-03-07T08:00:00+09:00") << QStringLiteral("今天 07:00");
    QTest::newRow("fraction") << QStringLiteral("2026-01-02T03:04:05.678") << QStringLiteral("01-02 03:04");
  }
  void dateText() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(shared::dateText(value), expected);
  }

  void dateTextOfNone() {
    // A default-constructed `Json` holds null and gives empty text, while one holding a string is
    // formatted like the plain string.
    QCOMPARE(shared::dateText(Json()), QString());
    QCOMPARE(shared::dateText(Json("2026-03-07 01:02:03")), QStringLiteral("今天 01:02"));
  }

  void openLink_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("external");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("id");
    using D = shared::LinkDecision;
    // A value must have exactly its column's type, so the id is written as `123LL` to match
    // `qint64`, and the enum is cast to `int` to match `kind`.
    QTest::newRow("article") << QStringLiteral("https://www.harbek.test/archives/123") << false
                             << int(D::Article) << 123LL;
    QTest::newRow("article, trailing slash")
        << QStringLiteral("https://www.harbek.test/archives/123/") << false << int(D::Article) << 123LL;
    // The external flag outweighs the address: the link that was an article one row earlier goes
    // to the system, and its id is dropped to 0.
    QTest::newRow("article, external")
        << QStringLiteral("https://www.harbek.test/archives/123/") << true << int(D::System) << 0LL;
    QTest::newRow("upper-case image")
        << QStringLiteral("https://img.test/a/B.PNG") << false << int(D::Image) << 0LL;
    // The ending is looked for in the path alone, so a query or fragment after it does no harm,
    // and an image name inside a query does not count.
    QTest::newRow("image with query")
        << QStringLiteral("https://img.test/a.jpeg?w=300") << false << int(D::Image) << 0LL;
    QTest::newRow("image with fragment")
        << QStringLiteral("https://img.test/a.webp#x") << false << int(D::Image) << 0LL;
    QTest::newRow("image, external") << QStringLiteral("https://img.test/a.gif") << true << int(D::System)
                                     << 0LL;
    QTest::newRow("http image to the system opener")
        << QStringLiteral("http://img.test/a.png") << false << int(D::System) << 0LL;
    QTest::newRow("ending only in the query")
        << QStringLiteral("https://img.test/view?f=a.png") << false << int(D::System) << 0LL;
    QTest::newRow("page") << QStringLiteral("https://example.com/page") << false << int(D::System) << 0LL;
    QTest::newRow("magnet") << QStringLiteral("magnet:?xt=urn:btih:abc") << false << int(D::System) << 0LL;
    // The path ends like an image, but the scheme is refused first. The user name row does the
    // same for an `https` address.
    QTest::newRow("ftp") << QStringLiteral("ftp://example.com/a.png") << false << int(D::Refused) << 0LL;
    QTest::newRow("user name") << QStringLiteral("https://me@example.com/a.png") << false << int(D::Refused)
                               << 0LL;
    QTest::newRow("empty") << QString() << false << int(D::Refused) << 0LL;
  }
  void openLink() {
    QFETCH(QString, address);
    QFETCH(bool, external);
    QFETCH(int, kind);
    QFETCH(qint64, id);
    const auto decision = shared::decideLink(address, external);
    QCOMPARE(int(decision.kind), kind);
    QCOMPARE(decision.articleId, id);
  }

  void pageIcon_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::newRow("empty") << QString() << QStringLiteral("menu_book");
    QTest::newRow("no keyword") << QStringLiteral("作品详情") << QStringLiteral("menu_book");
    // The title holds both AI and 设置, and the first matching row wins. With the two rows swapped
    // the icon would be `tune`.
    QTest::newRow("AI settings: row 1 before 6")
        << QStringLiteral("AI 设置") << QStringLiteral("auto_awesome");
    QTest::newRow("notice settings: row 6 before 7") << QStringLiteral("通知设置") << QStringLiteral("tune");
    QTest::newRow("notices") << QStringLiteral("通知中心") << QStringLiteral("notifications");
    // Keywords are matched with their case, so this title falls through to the default icon.
    QTest::newRow("lower-case ai is no keyword") << QStringLiteral("ai 助手") << QStringLiteral("menu_book");
    QTest::newRow("security") << QStringLiteral("修改密码") << QStringLiteral("shield");
    QTest::newRow("ranking") << QStringLiteral("排行榜") << QStringLiteral("local_fire_department");
    QTest::newRow("drafts") << QStringLiteral("本地草稿") << QStringLiteral("edit_note");
    QTest::newRow("history") << QStringLiteral("阅读历史") << QStringLiteral("history");
    QTest::newRow("home") << QStringLiteral("首页") << QStringLiteral("explore");
    QTest::newRow("private messages") << QStringLiteral("私信") << QStringLiteral("mail_outline");
    QTest::newRow("followers") << QStringLiteral("我的粉丝") << QStringLiteral("people");
  }
  void pageIcon() {
    QFETCH(QString, title);
    QFETCH(QString, icon);
    QCOMPARE(shared::pageIcon(title), icon);
  }

  void pageCount_data() {
    QTest::addColumn<QVariant>("response");
    QTest::addColumn<int>("count");
    QTest::newRow("no meta") << QVariant(QVariantMap{}) << 0;
    // The total arrives as text here and must still be read as the number 3.
    QVariantMap pagination{{QStringLiteral("total_pages"), QStringLiteral("3")}};
    QVariantMap meta{{QStringLiteral("pagination"), pagination}};
    QTest::newRow("count as text") << QVariant(QVariantMap{{QStringLiteral("meta"), meta}}) << 3;
    // `meta` is a number where a map is expected; this counts as no pages instead of failing.
    QTest::newRow("meta of the wrong shape") << QVariant(QVariantMap{{QStringLiteral("meta"), 5}}) << 0;
  }
  void pageCount() {
    QFETCH(QVariant, response);
    QFETCH(int, count);
    QCOMPARE(SharedActions::pageCount(response), count);
  }
};

QTEST_GUILESS_MAIN(SharedActionsTest)
#include "tst_shared_actions.moc"
