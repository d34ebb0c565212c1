// The lenient reading of the site's records as the cards, lists and page bar use them, and the
// pinned-first order of a page.
#include <QtTest>

#include "core/browse/browse_pagination.h"
#include "core/browse/pinned_content.h"
#include "core/browse/site_records.h"

// The first tests pin down how single fields are read when the site sends text, null or the wrong
// shape: each reader falls back to a default instead of failing. The later ones build on that
// reading, as repeats on a page are found by the id that postId gives, and page totals may come as
// text too.
class SiteRecordsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void readingRules_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("expected");
    QTest::newRow("id as text") << R"({"id": "42"})"
                                << "postId"
                                << "42";
    // Text must be a whole number to count as an id, while a real number is cut to its whole part:
    // "42.5" gives 0 but 42.9 gives 42. A boolean is not taken as 1. The value 0 means there is no
    // usable id.
    QTest::newRow("id as fraction text") << R"({"id": "42.5"})"
                                         << "postId"
                                         << "0";
    QTest::newRow("id as boolean") << R"({"id": true})"
                                   << "postId"
                                   << "0";
    QTest::newRow("id as real") << R"({"id": 42.9})"
                                << "postId"
                                << "42";
    QTest::newRow("title null") << R"({"title": null})"
                                << "title"
                                << "未命名作品";
    QTest::newRow("title missing") << R"({})"
                                   << "title"
                                   << "未命名作品";
    // Only a missing or null title gets the placeholder; an empty one is kept as the site sent it.
    QTest::newRow("title empty stays") << R"({"title": ""})"
                                       << "title"
                                       << "";
    QTest::newRow("title number") << R"({"title": 12})"
                                  << "title"
                                  << "12";
    QTest::newRow("no categories") << R"({})"
                                   << "category"
                                   << "岚帆精选";
    // Items that are not objects are skipped, so the label comes from the second entry.
    QTest::newRow("text item dropped") << R"({"categories": ["x", {"id": 3, "name": "音乐"}]})"
                                       << "category"
                                       << "音乐";
    // A map is not read as a list of one, even though it has the fields of a category, so the
    // default label is used.
    QTest::newRow("categories a map") << R"({"categories": {"id": 3, "name": "音乐"}})"
                                      << "category"
                                      << "岚帆精选";
    QTest::newRow("nickname null") << R"({"user": {"nickname": null}})"
                                   << "author"
                                   << "墨舍用户";
    // A user of the wrong type ends in the same default name as a null nickname: author() must
    // return something nickname() can read in both cases.
    QTest::newRow("user not a map") << R"({"user": "someone"})"
                                    << "author"
                                    << "墨舍用户";
    QTest::newRow("nickname") << R"({"user": {"nickname": "青岚"}})"
                              << "author"
                              << "青岚";
    QTest::newRow("views as text") << R"({"view_count": "1200"})"
                                   << "views"
                                   << "1200";
    QTest::newRow("views unreadable") << R"({"view_count": "many"})"
                                      << "views"
                                      << "0";
    QTest::newRow("thumb null") << R"({"thumb": null})"
                                << "cover"
                                << "";
  }
  void readingRules() {
    QFETCH(QString, record);
    QFETCH(QString, reader);
    QFETCH(QString, expected);
    const Json post = Json::parse(record.toStdString());
    // Results of all readers are turned into text so that they can share one column. A reader name
    // without a branch below leaves this empty, so a new reader needs its own branch.
    QString got;
    if (reader == "postId") got = QString::number(site_records::postId(post));
    if (reader == "title") got = site_records::postTitle(post);
    if (reader == "category") got = site_records::categoryLabel(post);
    if (reader == "author") got = site_records::nickname(site_records::author(post));
    if (reader == "views") got = QString::number(site_records::viewCount(post));
    if (reader == "cover") got = site_records::cover(post);
    QCOMPARE(got, expected);
  }

  void pinnedFlag_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("pinned");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("1") << "1" << true;
    // Only true, the number 1 and the text "1" pin a post. The word "true" as text does not, and
    // neither does another non-zero number.
    QTest::newRow("text 1") << R"("1")" << true;
    QTest::newRow("text true") << R"("true")" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("text 0") << R"("0")" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("null") << "null" << false;
  }
  void pinnedFlag() {
    QFETCH(QString, flag);
    QFETCH(bool, pinned);
    // The flag is pasted in as JSON source, which keeps the number 1 and the text "1" apart.
    QCOMPARE(pinned_content::isPinned(Json::parse(R"({"is_sticky": )" + flag.toStdString() + "}")), pinned);
    // A record without the flag is not pinned.
    QVERIFY(!pinned_content::isPinned(Json::object()));
  }

  void pinnedFirstOrdersAndDropsRepeats_data() {
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("order");  // ids after, in order
    QTest::newRow("empty") << "[]"
                           << "";
    // Posts 2 and 4 move ahead together, and both groups keep the site's order: 1 2 3 4 becomes 2
    // 4 1 3.
    QTest::newRow("pinned move ahead, site order kept")
        << R"([{"id":1},{"id":2,"is_sticky":1},{"id":3},{"id":4,"is_sticky":true}])"
        << "2 4 1 3";
    // The later copy of post 5 is dropped although it is not pinned, and the pinned copy keeps its
    // place in front.
    QTest::newRow("first copy pinned wins") << R"([{"id":5,"is_sticky":1},{"id":6},{"id":5}])"
                                            << "5 6";
    QTest::newRow("first copy ordinary stays ordinary") << R"([{"id":5},{"id":6},{"id":5,"is_sticky":1}])"
                                                        << "5 6";
    // Repeats are compared by the id as read, not by the raw JSON value, so "15" and 15 leave one
    // record.
    QTest::newRow("text and number ids are one post") << R"([{"id":"15"},{"id":15,"is_sticky":1}])"
                                                      << "15";
    // Id 0 marks a record without an id, so such records are not repeats of each other: all three
    // stay, each printed as 0.
    QTest::newRow("records without id all kept") << R"([{"title":"a"},{"id":0},{"id":0}])"
                                                 << "0 0 0";
  }
  void pinnedFirstOrdersAndDropsRepeats() {
    QFETCH(QString, records);
    QFETCH(QString, order);
    const Json input = Json::parse(records.toStdString());
    // JSON values copy deeply, so this snapshot shows whether the reordering touched the caller's
    // list.
    const Json before = input;
    QStringList ids;
    for (const Json& record : pinned_content::pinnedFirst(input))
      ids << QString::number(site_records::postId(record));
    QCOMPARE(ids.join(' '), order);
    QCOMPARE(input, before);
  }

  void pageCount_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("count");
    QTest::newRow("no meta") << "{}" << 1;
    // The count never falls below 1 in these rows: a zero, as number or text, and an unreadable
    // total all give one page.
    QTest::newRow("zero") << R"({"meta":{"pagination":{"total_pages":0}}})" << 1;
    QTest::newRow("text zero") << R"({"meta":{"pagination":{"total_pages":"0"}}})" << 1;
    QTest::newRow("not a number") << R"({"meta":{"pagination":{"total_pages":"many"}}})" << 1;
    QTest::newRow("text seven") << R"({"meta":{"pagination":{"total_pages":"7"}}})" << 7;
    // Only total_pages inside pagination is read; the 9 under either last_page is ignored, which
    // leaves the default of 1.
    QTest::newRow("other keys not read") << R"({"meta":{"last_page":9,"pagination":{"last_page":9}}})" << 1;
  }
  void pageCount() {
    QFETCH(QString, answer);
    QFETCH(int, count);
    QCOMPARE(browse_pagination::browsePageCount(Json::parse(answer.toStdString())), count);
  }

  void jumpTarget_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("target");  // 0: refused
    QTest::newRow("in range") << "3" << 3;
    QTest::newRow("spaces around") << "  5 " << 5;
    QTest::newRow("zero") << "0" << 0;
    // The test passes 7 as the page count, so 8 is the first page past the end.
    QTest::newRow("above") << "8" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("spaces") << "   " << 0;
    // A sign is refused even though the number after it is in range.
    QTest::newRow("sign") << "+2" << 0;
  }
  void jumpTarget() {
    QFETCH(QString, text);
    QFETCH(int, target);
    // Pages start at 1, so 0 can stand for a refusal without hiding a real target.
    QCOMPARE(browse_pagination::jumpTarget(text, 7).value_or(0), target);
    // This does not depend on the row: it is the text the page bar shows for seven pages, with an
    // en dash between the numbers.
    QCOMPARE(browse_pagination::jumpError(7), QStringLiteral("请输入 1\u20137 页"));
  }
};

QTEST_GUILESS_MAIN(SiteRecordsTest)
#include "tst_site_records.moc"
