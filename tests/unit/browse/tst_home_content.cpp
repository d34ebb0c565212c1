// The home banner's validators: a set or discovery card that breaks any rule is refused whole.
#include <QtTest>

#include "core/browse/home_content.h"

namespace {

// Every argument has a valid default, so a row that passes one bad value tests that value alone.
Json item(const std::string& id, const std::string& title = "标题", const std::string& content = "内容") {
  return Json{{"id", id}, {"title", title}, {"content", content}};
}

// The revision and time are taken as JSON so that rows can pass wrong types, such as 3.0, "3" or
// null. A null time leaves the key present with a null value.
Json set(Json items, Json revision = 1, Json updated = "2026-12-20T10:00:00Z") {
  return Json{{"schema", 1}, {"revision", revision}, {"updated_at", updated}, {"items", items}};
}

// Counts pieces, not bytes: a piece may be a character of several UTF-8 bytes, which is what the
// length rows rely on.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

// Each row stores its value as JSON text and the test parses it again before calling the
// validator. Number types survive the trip: 3.0 is written with its fraction and comes back as a
// real, so it still differs from the integer 3.
class HomeContentTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void announcements_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    Json eleven = Json::array();
    // The ids a0 to a10 all differ, so the count is the only thing wrong with this list. The list
    // of ten is a separate copy without a0.
    for (int i = 0; i < 11; ++i) eleven.push_back(item("a" + std::to_string(i)));
    Json ten = eleven;
    ten.erase(ten.begin());
    auto row = [](const char* name, const Json& value, bool valid) {
      QTest::newRow(name) << QByteArray::fromStdString(value.dump()) << valid;
    };
    row("two items", set(Json::array({item("a"), item("b")})), true);
    row("ten items", set(ten), true);
    row("eleven items", set(eleven), false);
    row("duplicate id", set(Json::array({item("a"), item("a")})), false);
    row("number id passes as its text",
        set(Json::array({Json{{"id", 12}, {"title", "t"}, {"content", "c"}}})), true);
    row("id of 64", set(Json::array({item(repeat("x", 64))})), true);
    row("id of 65", set(Json::array({item(repeat("x", 65))})), false);
    row("id with a dot", set(Json::array({item("a.b")})), false);
    // 80 of these characters are 320 bytes in UTF-8 and 160 units in UTF-16, so the row passes
    // only if the limit counts code points.
    row("title of 80 code points", set(Json::array({item("a", repeat("😀", 80))})), true);
    row("title of 81", set(Json::array({item("a", repeat("字", 81))})), false);
    // A control character is refused, yet the line feed in the next row is accepted, so control
    // characters cannot be rejected as a single group.
    row("content with U+0007", set(Json::array({item("a", "t", "响\u0007铃")})), false);
    row("title with a line feed", set(Json::array({item("a", "第一行\n第二行")})), true);
    // Spaces and tabs alone count as blank; being non-empty is not enough.
    row("blank title", set(Json::array({item("a", " \t ")})), false);
    row("item not an object", set(Json::array({"a"})), false);
    row("items not a list", set(Json::object()), false);
    // An empty list is itself acceptable, as the row for revision 0 shows, so in these rows only
    // the revision and its time decide.
    row("revision 3.0", set(Json::array(), 3.0), false);
    row("revision as text", set(Json::array(), "3"), false);
    row("negative revision", set(Json::array(), -1), false);
    row("revision 0 without time", set(Json::array(), 0, nullptr), true);
    row("revision 1 without time", set(Json::array(), 1, nullptr), false);
    row("revision 1 with a bad time", set(Json::array(), 1, "yesterday"), false);
    // Revision 0 needs no time, which leaves the schema number as the reason for refusal.
    row("schema 2", Json{{"schema", 2}, {"revision", 0}, {"items", Json::array()}}, false);
    row("not an object", Json::array(), false);
  }
  void announcements() {
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    const Json parsed = Json::parse(value.toStdString());
    const auto result = home_content::validAnnouncements(parsed);
    QCOMPARE(result.has_value(), valid);
    // An accepted value comes back unchanged: the numeric id 12 is still a number, not the text it
    // was checked as. The comparison above returns on a mismatch, so the result is read only when
    // it exists.
    if (valid) QCOMPARE(*result, parsed);
  }

  void discovery_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    // The time here is a bare date, and it is enough for revision 2.
    auto card = [](const std::string& title, const std::string& content) {
      return Json{{"schema", 1},
                  {"revision", 2},
                  {"updated_at", "2026-12-20"},
                  {"title", title},
                  {"content", content}};
    };
    QTest::newRow("valid") << QByteArray::fromStdString(card("今日", "内容").dump()) << true;
    // The limit is again in characters: 1500 of these are 4500 bytes.
    QTest::newRow("content of 1500") << QByteArray::fromStdString(card("今日", repeat("字", 1500)).dump())
                                     << true;
    QTest::newRow("content of 1501") << QByteArray::fromStdString(card("今日", repeat("字", 1501)).dump())
                                     << false;
    QTest::newRow("title missing") << QByteArray::fromStdString(
                                          Json{{"schema", 1}, {"revision", 0}, {"content", "c"}}.dump())
                                   << false;
  }
  void discovery() {
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QCOMPARE(home_content::validDiscovery(Json::parse(value.toStdString())).has_value(), valid);
  }
};

QTEST_GUILESS_MAIN(HomeContentTest)
#include "tst_home_content.moc"
