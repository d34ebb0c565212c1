// Flat category paths, the suggestion from a kind, the AI category check and the selection label,
// against a site-shaped category tree.
#include <QtTest>

#include "core/submission/category_path.h"
#include "core/submission/category_suggestion.h"
#include "core/submission/submission_guidance.h"
#include "submission_helper.h"

using namespace category_suggestion;
using subtest::failureOf;

namespace {

// Parsed on first use and then shared by the tests as a const reference, so no test can change the
// tree another one sees.
const Json& tree() {
  static const Json t = subtest::fixtureJson(QStringLiteral("category_tree.json"));
  return t;
}

Json parse(const char* text) { return Json::parse(text); }

// Wraps a bare profile array in the object that SubmissionGuidance takes, so a test can state odd
// profiles without touching the shipped ones.
SubmissionGuidance profiles(const char* json) {
  return SubmissionGuidance(Json{{"profiles", Json::parse(json)}});
}

// Loads the real asset, not a fixture: an edit to the shipped profiles can change what the tests
// below expect.
const SubmissionGuidance& shipped() {
  static const SubmissionGuidance g = SubmissionGuidance::fromFile(SubmissionGuidance::assetPath());
  return g;
}

// A reply whose one note is `note`.
Json reply(const std::string& note) {
  // The inner braces make a one-element array. Edits and metadata stay empty, so an answer built
  // here is judged by its note alone; rows that touch the other two spell out their JSON.
  return Json{{"edits", Json::array()}, {"metadata", Json::object()}, {"notes", {note}}};
}

}  // namespace

// Qt Test runs each private slot as a test. A slot with a _data twin runs once per row, and its
// QFETCH names and types must match the columns added there.
class CategorySuggestionTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void flattening() {
    // Each oddity has its own outcome: the inner id 1 repeats an ancestor and is dropped, id 0
    // goes together with its child 5, and "x" and the bare text are skipped. "12" is read as 12
    // and 3.9 as 3 with an empty name. Id 11 stays twice because its second place lies under
    // another parent.
    const Json odd = parse(R"([
      {"id": 1, "name": "游戏", "children": [
        {"id": 11, "name": "汉化", "children": [{"id": 1, "name": "循环"}, {"id": 111, "name": "深"}]},
        {"id": 0, "name": "零", "children": [{"id": 5, "name": "零下"}]},
        {"id": "x", "name": "坏"},
        "text",
        {"id": "12", "name": "生肉"}]},
      {"id": 2, "name": "音声", "children": [{"id": 11, "name": "汉化"}]},
      {"id": 3.9}])");
    QStringList got;
    for (const CategoryPath& entry : submission_workbench::fullCategoryPaths(odd)) {
      QStringList ids;
      for (qint64 id : entry.ids) ids.append(QString::number(id));
      // The path and the id list go into one arg call, so a percent sign inside a path could not
      // be taken for the next placeholder.
      got.append(QStringLiteral("%1=%2(%3)").arg(entry.id).arg(entry.path, ids.join(',')));
    }
    QCOMPARE(got, (QStringList{"1=游戏(1)", "11=游戏 / 汉化(1,11)", "111=游戏 / 汉化 / 深(1,11,111)",
                               "12=游戏 / 生肉(1,12)", "2=音声(2)", "11=音声 / 汉化(2,11)", "3=(3)"}));
  }

  void suggestion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("traits");
    QTest::addColumn<QList<qint64>>("ids");
    // The traits are one free text: 汉化 is found although a full-width comma and PC follow it. The
    // result is the whole path from the top, 1 then 11, not the leaf alone.
    QTest::newRow("game with a localisation") << "game"
                                              << "汉化，PC" << QList<qint64>{1, 11};
    QTest::newRow("game without traits") << "game"
                                         << "" << QList<qint64>{1};
    // 游戏存档 stands first in this text and the tree has it as 15, yet 生肉 gives 12. The order of the
    // words in the traits text therefore does not decide.
    QTest::newRow("game, the first trait word wins") << "game"
                                                     << "游戏存档 生肉" << QList<qint64>{1, 12};
    // Several paths leave the child open, so only the top they share is suggested; the single path
    // in the next row goes down to 81.
    QTest::newRow("two paths under one top") << "asmr"
                                             << "" << QList<qint64>{2};
    QTest::newRow("single path") << "software"
                                 << "" << QList<qint64>{8, 81};
    // This kind suggests nothing, even with a trait that would pick a child for a game.
    QTest::newRow("other") << "other"
                           << "汉化" << QList<qint64>();
  }
  void suggestion() {
    QFETCH(QString, kind);
    QFETCH(QString, traits);
    QFETCH(QList<qint64>, ids);
    QCOMPARE(sourceCategorySuggestion(shipped(), tree(), kind, traits), ids);
  }

  void suggestionFromOddProfiles() {
    const Json flat =
        parse(R"([{"id":1,"name":"游戏"},{"id":2,"name":"音声","children":[{"id":21,"name":"ASMR"}]}])");
    // No 游戏 / 汉化 in this tree: the top-level category alone.
    QCOMPARE(sourceCategorySuggestion(shipped(), flat, "game", "汉化"), QList<qint64>{1});
    // The two paths have different tops, 2 and 1, so there is no common category to fall back on
    // and the suggestion is empty.
    const auto two = profiles(R"([{"id":"x","paths":[["音声","ASMR"],["游戏"]]}])");
    QCOMPARE(sourceCategorySuggestion(two, flat, "x"), QList<qint64>());
    // The child is unknown but its top exists, so the suggestion stops at 2 instead of becoming
    // empty.
    const auto missing = profiles(R"([{"id":"x","paths":[["音声","不存在"]]}])");
    QCOMPARE(sourceCategorySuggestion(missing, flat, "x"), QList<qint64>{2});
    const auto none = profiles(R"([{"id":"x","paths":[]}])");
    QCOMPARE(sourceCategorySuggestion(none, flat, "x"), QList<qint64>());
  }

  void checkRequest() {
    // Four sources go in and three come out. The first is longer than both text limits, the second
    // has neither address nor text, and the last two are empty objects.
    const Json sources = Json::array({Json{{"url", "https://www.dlsite.com/a"},
                                           {"facts", std::string(700, 'f')},
                                           {"text", "介绍" + std::string(400, 't')}},
                                      Json{{"title", "无地址"}}, Json::object(), Json::object()});
    const Json request = categoryCheckRequest(shipped(), tree(), "game", sources, "作品名", "汉化");
    QStringList keys;
    // The comparison covers the order of the keys too, so it relies on Json keeping them as they
    // were inserted.
    for (const auto& [key, value] : request.items()) keys.append(QString::fromStdString(key));
    QCOMPARE(keys, (QStringList{"request_id", "task", "title", "instruction", "segments", "sources"}));
    QCOMPARE(api::text(request["request_id"]).size(), 24);
    QCOMPARE(request["task"], "preflight");
    QVERIFY(api::text(request["instruction"])
                .contains(R"(格式为{"category_ids":[数字ID],"reason":"简短依据"}。不聊天)"));
    QCOMPARE(request["segments"][0].dump(),
             Json({{"id", "0"}, {"text", "作品类型：游戏\n已知资源属性：汉化\n作品名：作品名"}}).dump());
    // For a game the candidates are limited to the tree below 游戏, as compact JSON. This text is
    // also what an answer is held against later.
    QCOMPARE(
        api::text(request["segments"][1]["text"]),
        QStringLiteral("官网完整候选目录：[{\"id\":1,\"path\":\"游戏\"},{\"id\":11,\"path\":\"游戏 / 汉化\"},"
                       "{\"id\":12,\"path\":\"游戏 / 生肉\"},{\"id\":13,\"path\":\"游戏 / 安卓游戏\"},"
                       "{\"id\":14,\"path\":\"游戏 / 游戏补丁\"},{\"id\":15,\"path\":\"游戏 / 游戏存档\"}]"));
    QCOMPARE(int(request["sources"].size()), 3);
    // Facts are cut to 600 characters and text to 300, each on its own: 介绍 counts as two, which
    // leaves room for 298 of the 400 t. The cut counts characters, not UTF-8 bytes.
    QCOMPARE(request["sources"][0]["text"], std::string(600, 'f') + "\n介绍" + std::string(298, 't'));
    // The line break between facts and text is there even when both are empty, and a missing
    // address becomes an empty text instead of a missing key.
    QCOMPARE(request["sources"][1].dump(), std::string(R"({"url":"","text":"\n"})"));
    // "other" offers every visible category, hidden ones never.
    const QString all = api::text(
        categoryCheckRequest(shipped(), tree(), "other", Json::array(), "t", "")["segments"][1]["text"]);
    QVERIFY(all.contains(R"({"id":21,"path":"音声 / ASMR"})"));
    QVERIFY(!all.contains(QStringLiteral("隐藏")));
    QCOMPARE(
        failureOf([] { categoryCheckRequest(shipped(), Json::array(), "game", Json::array(), "t", ""); }),
        QStringLiteral("422 官网分类目录未加载，请先刷新分类"));
  }

  // The result column holds either the accepted ids, a space and the reason, or the failure as
  // "code message".
  void checkAnswers_data() {
    QTest::addColumn<QString>("replyJson");
    QTest::addColumn<QString>("traits");
    QTest::addColumn<QString>("result");
    const auto note = [](const char* text) { return QString::fromStdString(reply(text).dump()); };
    // The code fence is removed before parsing, and the single id 11 comes back as its full path
    // 1,11. The trait 汉化 is the evidence this child needs; the last row shows the same id without
    // it.
    QTest::newRow("fenced answer") << note("```json\n{\"category_ids\":[11],\"reason\":\"已注明汉化\"}\n```")
                                   << "汉化"
                                   << "1,11 已注明汉化";
    // With no reason given, the text after the separating space is empty, hence the trailing
    // space.
    QTest::newRow("top alone") << note(R"({"category_ids":[1]})") << ""
                               << "1 ";
    // The note alone would fail with another message, so this row also shows that a touched body
    // is reported ahead of an unusable answer.
    QTest::newRow("edits touched") << R"({"edits":[{"id":"0","text":"x"}],"notes":["{}"]})"
                                   << ""
                                   << "502 分类任务不能改动正文，原选择已保留";
    QTest::newRow("metadata touched") << R"({"metadata":{"title":"x"},"notes":["{}"]})"
                                      << ""
                                      << "502 分类任务不能改动正文，原选择已保留";
    QTest::newRow("two notes") << R"({"notes":["{}","{}"]})"
                               << ""
                               << "502 AI未返回可确认的分类，请重试或手动选择";
    QTest::newRow("not json") << note("好的，我选游戏") << ""
                              << "502 AI未返回可确认的分类，请重试或手动选择";
    QTest::newRow("note not a text") << R"({"notes":[{"category_ids":[1]}]})"
                                     << ""
                                     << "502 AI未返回可确认的分类，请重试或手动选择";
    QTest::newRow("empty list") << note(R"({"category_ids":[],"reason":"信息不足"})") << ""
                                << "422 资料不足以确定分类，请手动选择";
    QTest::newRow("not an object") << note("[1]") << ""
                                   << "422 资料不足以确定分类，请手动选择";
    // Repeats count towards the length of the list: nine entries are refused although they all
    // name the valid id 1.
    QTest::newRow("nine ids") << note(R"({"category_ids":[1,1,1,1,1,1,1,1,1]})") << ""
                              << "422 资料不足以确定分类，请手动选择";
    QTest::newRow("zero") << note(R"({"category_ids":[0]})") << ""
                          << "422 资料不足以确定分类，请手动选择";
    QTest::newRow("negative") << note(R"({"category_ids":[-1]})") << ""
                              << "422 资料不足以确定分类，请手动选择";
    QTest::newRow("text id") << note(R"({"category_ids":["1"]})") << ""
                             << "422 资料不足以确定分类，请手动选择";
    // The id must be an integer in the JSON itself; 1.0 is refused although its value equals 1.
    QTest::newRow("real id") << note(R"({"category_ids":[1.0]})") << ""
                             << "422 资料不足以确定分类，请手动选择";
    // Category 21 is in the tree, but under 音声, and the request was made for a game. What was
    // offered decides, not what exists.
    QTest::newRow("not offered: other top") << note(R"({"category_ids":[21]})") << ""
                                            << "502 AI返回了目录外分类，原选择已保留";
    QTest::newRow("not offered: hidden") << note(R"({"category_ids":[991]})") << ""
                                         << "502 AI返回了目录外分类，原选择已保留";
    QTest::newRow("not in the tree") << note(R"({"category_ids":[4242]})") << ""
                                     << "502 AI返回了目录外分类，原选择已保留";
    QTest::newRow("version without evidence") << note(R"({"category_ids":[11]})") << "PC"
                                              << "422 资源版本尚未确认，请先填写版本属性或手动选择子分类";
  }
  void checkAnswers() {
    QFETCH(QString, replyJson);
    QFETCH(QString, traits);
    QFETCH(QString, result);
    // The request comes from the real builder, so parser and builder are tested together and must
    // agree on how the candidates are written.
    const Json request = categoryCheckRequest(shipped(), tree(), "game", Json::array(), "作品", traits);
    QString got;
    const QString failure = failureOf([&] {
      const auto [ids, reason] =
          parseCategoryCheck(Json::parse(replyJson.toStdString()), request, tree(), traits);
      QStringList parts;
      for (qint64 id : ids) parts.append(QString::number(id));
      got = parts.join(',') + QLatin1Char(' ') + reason;
    });
    // A failure text always starts with its code, so an empty one means that the call succeeded
    // and got was filled.
    QCOMPARE(failure.isEmpty() ? got : failure, result);
  }

  void reasonIsCut() {
    const Json request = categoryCheckRequest(shipped(), tree(), "game", Json::array(), "作品", "");
    std::string reason;
    // 250 characters of three bytes each are 750 bytes; the expected size of 200 shows that the
    // cut counts characters and cannot split one.
    for (int i = 0; i < 250; ++i) reason += "因";
    const auto [ids, text] = parseCategoryCheck(reply(Json{{"category_ids", {1}}, {"reason", reason}}.dump()),
                                                request, tree(), "");
    QCOMPARE(ids, QList<qint64>{1});
    QCOMPARE(text.size(), 200);
  }

  void selectionLabel() {
    // Category 1 is an ancestor of 11 and appears only within that path. 音声 comes last although
    // its id was given first, so the order of the selection does not matter.
    QCOMPARE(categorySelectionLabel(tree(), {2, 11, 1}), QStringLiteral("游戏 / 汉化、音声"));
    QCOMPARE(categorySelectionLabel(tree(), {1}), QStringLiteral("游戏"));
    QCOMPARE(categorySelectionLabel(tree(), {4242}), QString());
  }
};

QTEST_GUILESS_MAIN(CategorySuggestionTest)
#include "tst_category_suggestion.moc"
