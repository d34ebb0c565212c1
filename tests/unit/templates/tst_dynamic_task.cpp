// Tasks: creation, template matching, chat message absorption, fetched sources and what a
// template still needs.
#include <QtTest>

#include "core/ai/ai_services.h"
#include "core/templates/dynamic_task.h"
#include "templates_helper.h"

using namespace dynamic_templates;
using tpl::j;

namespace {

const QString dlsitePage = QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/RJ01234567.html");

// Turns a JSON list into a QStringList so that a failed comparison prints readable values.
QStringList texts(const Json& list) {
  QStringList out;
  for (const auto& item : list) out.append(api::text(item));
  return out;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data only fills the table for the
// slot of the same name, which then runs once per row.
class DynamicTaskTest : public QObject {
  Q_OBJECT
 private slots:
  // The key list is compared in order, so it also pins the order in which a new task writes its
  // keys, which is not alphabetical.
  void newTaskShape() {
    const Json task = tpl::gameTask();
    QStringList keys;
    for (auto it = task.begin(); it != task.end(); ++it) keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys, (QStringList{"id", "template", "fields", "sources", "category_ids", "status", "created_at",
                                "updated_at", "post_id"}));
    // Only the purchase flag exists at first. The link lists are absent until a message or a test
    // adds them, which other tests here rely on.
    QCOMPARE(task["fields"], j("{'purchased':false}"));
    QCOMPARE(task["status"], "collecting");
    QCOMPARE(task["post_id"], 0);
    QCOMPARE(api::text(task["id"]).size(), 24);
  }

  // One message carries two labelled lines, and each gives its own acknowledgement in the order of
  // the lines.
  void sourceLineAndDownloadLineWithCode() {
    Json task = tpl::gameTask();
    const QString message = QStringLiteral("来源：") + dlsitePage +
                            QStringLiteral("\n下载链接：https://pan.baidu.com/s/1abc 提取码：x7k2");
    QCOMPARE(absorbDynamicMessage(task, message), (QStringList{"已记录作品来源", "已记录下载链接"}));
    const Json& fields = task["fields"];
    QCOMPARE(texts(fields["source_urls"]), QStringList{dlsitePage});
    // The name comes from the host, and the extraction code on the same line goes into the
    // download entry.
    QCOMPARE(fields["downloads"],
             j("[{'url':'https://pan.baidu.com/s/1abc','name':'百度网盘','code':'x7k2','password':''}]"));
    // The code belongs to that one download, so it must not also appear as the task-wide code
    // field.
    QVERIFY(!fields.contains("code"));
  }

  // A bare work number in lower case is raised to upper case and expanded to the full page
  // address.
  void dlsiteIdAddsItsPageOnce() {
    Json task = tpl::gameTask();
    QCOMPARE(absorbDynamicMessage(task, QStringLiteral("作品是 rj01234567 吧")),
             QStringList{"已根据 RJ01234567 添加 DLsite 来源"});
    QCOMPARE(texts(task["fields"]["source_urls"]), QStringList{dlsitePage});
    // Acknowledgements report changes only, so naming the same work again returns an empty list
    // and leaves one entry.
    QCOMPARE(absorbDynamicMessage(task, QStringLiteral("RJ01234567")), QStringList{});
    QCOMPARE(task["fields"]["source_urls"].size(), 1u);
  }

  // Each row is one message, the acknowledgements it should give and the fields it should leave
  // behind. An empty list with an empty object means the message changed no field.
  void linksAreClassified_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("acks");
    QTest::addColumn<QString>("expected");  // the fields that changed, as JSON
    QTest::newRow("cover") << "封面：https://img.example.com/a.jpg" << QStringList{"已记录封面图片"}
                           << "{'cover':'https://img.example.com/a.jpg'}";
    // The label makes this a proof, and a proof also sets the purchase flag, hence two
    // acknowledgements. The extension is in upper case and followed by a query, which must not
    // stop the match.
    QTest::newRow("proof") << "自购证明：https://img.example.com/p.PNG?x=1"
                           << QStringList{"已记录自购证明", "已设为自购"}
                           << "{'proof':'https://img.example.com/p.PNG?x=1','purchased':true}";
    // The source label outranks the image extension, so this picture address is not taken as the
    // cover.
    QTest::newRow("image as source") << "来源：https://img.example.com/s.png" << QStringList{"已记录作品来源"}
                                     << "{'source_urls':['https://img.example.com/s.png']}";
    QTest::newRow("plain page") << "看看 https://blog.example.com/post" << QStringList{"已记录作品来源"}
                                << "{'source_urls':['https://blog.example.com/post']}";
    // The host is no known download host, so the label alone decides. With no known display name,
    // the host itself becomes the name.
    QTest::newRow("labelled download")
        << "下载链接：https://files.example.com/x" << QStringList{"已记录下载链接"}
        << "{'downloads':[{'url':'https://files.example.com/"
           "x','name':'files.example.com','code':'','password':''}]}";
    // A magnet link needs no label and gets a fixed display name because it has no host to take
    // one from.
    QTest::newRow("magnet")
        << "magnet:?xt=urn:btih:abc" << QStringList{"已记录下载链接"}
        << "{'downloads':[{'url':'magnet:?xt=urn:btih:abc','name':'磁力链接','code':'','password':''}]}";
    QTest::newRow("net disk")
        << "https://pan.quark.cn/s/9 " << QStringList{"已记录下载链接"}
        << "{'downloads':[{'url':'https://pan.quark.cn/s/9','name':'夸克网盘','code':'','password':''}]}";
    // Here the host outranks the label: a store page stays a source even on a line marked as a
    // download.
    QTest::newRow("store host is a source")
        << "下载链接：https://store.steampowered.com/app/1/" << QStringList{"已记录作品来源"}
        << "{'source_urls':['https://store.steampowered.com/app/1/']}";
    // No space surrounds the link, so the Chinese full stop has to end it or the next word would
    // join the address.
    QTest::newRow("full stop ends a link") << "见https://a.example.com/x。后" << QStringList{"已记录作品来源"}
                                           << "{'source_urls':['https://a.example.com/x']}";
    // The closing bracket and the dot after it belong to the sentence and are cut from the end of
    // the address.
    QTest::newRow("closing marks are cut") << "(https://a.example.com/y)." << QStringList{"已记录作品来源"}
                                           << "{'source_urls':['https://a.example.com/y']}";
    QTest::newRow("upper-case scheme ignored") << "HTTPS://a.example.com/z" << QStringList{} << "{}";
    QTest::newRow("user info ignored") << "https://me@a.example.com/z" << QStringList{} << "{}";
    // The negated phrase contains the word for a purchase, so the negation has to win over the
    // plain match.
    QTest::newRow("not purchased") << "这是不是自购的" << QStringList{"已设为非自购"}
                                   << "{'purchased':false}";
    // Written with the traditional character, which must count the same as the simplified one.
    QTest::newRow("purchased") << "我自購了" << QStringList{"已设为自购"} << "{'purchased':true}";
    // Labels work with the full-width and the ASCII colon, and spaces around a value are trimmed.
    // The tags stay one string and are not split at the comma.
    QTest::newRow("labelled lines")
        << "标题：  作品名  \n简介：很好玩\n解压密码: 123\n标签：a,b"
        << QStringList{"已更新作品原标题", "已更新作品介绍", "已更新解压密码", "已更新标签"}
        << "{'title':'作品名','description':'很好玩','password':'123','tags':'a,b'}";
    // A label counts only at the start of a line, so ordinary prose that mentions it changes
    // nothing.
    QTest::newRow("label in mid-line") << "这里的标题：不算" << QStringList{} << "{}";
  }
  void linksAreClassified() {
    QFETCH(QString, message);
    QFETCH(QStringList, acks);
    QFETCH(QString, expected);
    Json task = tpl::gameTask();
    task["updated_at"] = "2000-01-01T00:00:00.000Z";
    // Starts from ready so that the return to collecting is visible. Rows whose message is not
    // understood expect that return too.
    task["status"] = "ready";
    QCOMPARE(absorbDynamicMessage(task, message), acks);
    Json changed = task["fields"];
    // A new task already holds the flag as false, so it is taken out here and compared separately,
    // and only for rows that name it.
    changed.erase("purchased");
    // Reading a missing key on a mutable Json inserts null, which counts as empty. The erase
    // therefore removes both an empty list and the null this line has just made.
    if (changed["source_urls"].empty()) changed.erase("source_urls");
    if (changed["downloads"].empty()) changed.erase("downloads");
    Json want = j(expected.toUtf8().constData());
    if (want.contains("purchased")) {
      QCOMPARE(task["fields"]["purchased"], want["purchased"]);
      want.erase("purchased");
    }
    QCOMPARE(changed, want);
    QCOMPARE(task["status"], "collecting");
    QVERIFY(api::text(task["updated_at"]) > QStringLiteral("2000"));
  }

  void knownDownloadIsNotAddedTwice() {
    Json task = tpl::gameTask();
    absorbDynamicMessage(task, QStringLiteral("https://pan.baidu.com/s/1"));
    // The link is repeated inside the message as well as being known from before, and neither copy
    // is added or acknowledged.
    QCOMPARE(
        absorbDynamicMessage(task, QStringLiteral("https://pan.baidu.com/s/1 https://pan.baidu.com/s/1")),
        QStringList{});
    QCOMPARE(task["fields"]["downloads"].size(), 1u);
    // A link field that is not a list makes the call throw, even though the message holds no link
    // at all.
    task["fields"]["source_urls"] = "x";
    QVERIFY_THROWS_EXCEPTION(std::exception, absorbDynamicMessage(task, QStringLiteral("a")));
  }

  // Hosts match whole or as a sub-domain. The lookalike row ends in the same letters as a known
  // host but has no dot before them, so it must be refused.
  void downloadHosts_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("download");
    QTest::newRow("magnet") << "magnet:?xt=urn:btih:1" << true;
    QTest::newRow("baidu") << "https://pan.baidu.com/s/1" << true;
    QTest::newRow("sub-domain") << "https://wwi.lanzoux.com/a" << true;
    QTest::newRow("mega") << "https://mega.nz/file/1" << true;
    QTest::newRow("lookalike") << "https://notmega.nz/file/1" << false;
    QTest::newRow("plain") << "https://example.com/a" << false;
    // The space makes the host invalid, and an address that cannot be parsed is simply not a
    // download.
    QTest::newRow("unparsable") << "https://exa mple.com" << false;
  }
  void downloadHosts() {
    QFETCH(QString, link);
    QFETCH(bool, download);
    QCOMPARE(dynamicDownloadUrl(link), download);
  }

  // Covers no match, a match by topic, the order of equal matches and the upper limit of the
  // result.
  void matching() {
    const QList<DynamicTemplate> starters = starterDynamicTemplates();
    QVERIFY(matchDynamicTemplates(starters, QStringLiteral("今天天气")).isEmpty());
    const QList<DynamicTemplate> best = matchDynamicTemplates(starters, QStringLiteral("发一个ASMR音声"));
    QCOMPARE(best.first().id(), QStringLiteral("starter.asmr"));
    const DynamicTemplate a(j("{'id':'a','name':'甲模板','kind':'other','aliases':'共同'}"));
    const DynamicTemplate b(j("{'id':'b','name':'乙模板','kind':'other','aliases':'共同'}"));
    // Both templates match through the same alias and score alike, so the one given first wins.
    // Swapping the input swaps the result, which shows that the order does not come from the id or
    // the name.
    QCOMPARE(matchDynamicTemplates({a, b}, QStringLiteral("共同")).first().id(), QStringLiteral("a"));
    QCOMPARE(matchDynamicTemplates({b, a}, QStringLiteral("共同")).first().id(), QStringLiteral("b"));
    QList<DynamicTemplate> many;
    for (int i = 0; i < 7; ++i) many.append(DynamicTemplate(j("{'name':'分享','kind':'other'}")));
    // Seven templates match equally and five come back, so the list is cut at five.
    QCOMPARE(matchDynamicTemplates(many, QStringLiteral("分享")).size(), 5);
  }

  // Each row gives the template's required keys, a partial task and the keys that should still be
  // reported as missing.
  void missing_data() {
    QTest::addColumn<QString>("required");
    QTest::addColumn<QString>("task");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("http source does not count")
        << "['source']"
        << "{'fields':{'source_urls':['http://a.example.com/']}}" << QStringList{"source"};
    QTest::newRow("https source counts")
        << "['source']"
        << "{'fields':{'source_urls':['https://a.example.com/']}}" << QStringList{};
    // The template asks only for a title. Proof is added because the task is marked as purchased
    // and the template leaves its proof flag at the default of true; a plain http picture does not
    // satisfy it.
    QTest::newRow("proof when purchased")
        << "['title']"
        << "{'fields':{'title':'x','purchased':true,'proof':'http://a.example.com/p.png'}}"
        << QStringList{"proof"};
    QTest::newRow("https proof")
        << "['title']"
        << "{'fields':{'title':'x','purchased':true,'proof':'https://a.example.com/p.png'}}" << QStringList{};
    QTest::newRow("not purchased") << "[]"
                                   << "{'fields':{'purchased':false}}" << QStringList{};
    // No description field is set: a paragraph block in a fetched source is enough. A magnet link
    // satisfies the download and one category id the category.
    QTest::newRow("description from a source block")
        << "['description','category','download']"
        << "{'fields':{'downloads':[{'url':'magnet:?xt=1'}]},'sources':[{'blocks':[{'kind':'p'}]}],'category_"
           "ids':[1]}"
        << QStringList{};
    // Tags around blank space are not a description, and a code of spaces is not a code, so both
    // keys are reported.
    QTest::newRow("blank body html") << "['description','code']"
                                     << "{'fields':{'body_html':'<p> </p>','code':' '}}"
                                     << QStringList{"description", "code"};
  }
  void missing() {
    QFETCH(QString, required);
    QFETCH(QString, task);
    QFETCH(QStringList, missing);
    Json t = j(task.toUtf8().constData());
    // The row supplies only the required list. The name and kind around it make a template that
    // passes validation.
    t["template"] = j(("{'name':'a','kind':'game','required':" + required + "}").toUtf8().constData());
    QCOMPARE(dynamicMissing(t), missing);
  }

  void sourcesAreMerged() {
    Json task = tpl::gameTask();
    int asked = 0;
    // Counts its calls, so the test can tell whether categories were asked for again on the second
    // source.
    const CategorySuggestion suggest = [&](const QString& kind) {
      ++asked;
      return kind == u"game" ? QList<qint64>{3, 9} : QList<qint64>{};
    };
    absorbDynamicSource(
        task, j("{'url':'https://a.example.com/','title':'原题','cover':'https://a.example.com/c.jpg'}"),
        suggest);
    // The second source has the same address as the first, so it replaces that entry instead of
    // adding another.
    absorbDynamicSource(task, j("{'url':'https://a.example.com/','title':'新题','text':'t'}"), suggest);
    // The entry is replaced whole: the cover of the first fetch is gone from the source.
    QCOMPARE(task["sources"], j("[{'url':'https://a.example.com/','title':'新题','text':'t'}]"));
    // The task's own fields are filled only while empty, so the title and cover from the first
    // fetch survive the second.
    QCOMPARE(task["fields"]["title"], "原题");
    QCOMPARE(task["fields"]["cover"], "https://a.example.com/c.jpg");
    QCOMPARE(task["category_ids"], Json::array({3, 9}));
    QCOMPARE(asked, 1);  // only while no category was chosen
  }

  void failedSourceLinksAreNotFetchedAgain() {
    Json task = tpl::gameTask();
    task["fields"]["source_urls"] =
        Json::array({"https://a.example.com/", "https://b.example.com/", "https://c.example.com/"});
    task["sources"] = j("[{'url':'https://a.example.com/'}]");
    // A link that already has an entry in sources counts as fetched; the others keep their order.
    QCOMPARE(unfetchedSourceLinks(task), (QStringList{"https://b.example.com/", "https://c.example.com/"}));
    recordSourceFailure(task, QStringLiteral("https://b.example.com/"), QStringLiteral("来源跳转无效"));
    QCOMPARE(unfetchedSourceLinks(task), QStringList{"https://c.example.com/"});
    task["fields"]["source_urls"] = Json::array({"https://c.example.com/"});  // b removed by the user
    recordSourceFailure(task, QStringLiteral("https://c.example.com/"), QStringLiteral("x"));
    // Recording a failure also drops the failures of links no longer listed, so the entry for b is
    // gone. If the user added b again, it could be fetched again.
    QCOMPARE(task["source_failures"], j("{'https://c.example.com/':'x'}"));
    QVERIFY(unfetchedSourceLinks(task).isEmpty());
  }

  void sitePostAsSource() {
    ai::Services services;
    // Stands in for the document parser and returns an address of its own, so the test can show
    // which address ends up in the source.
    services.parseSourceDocument = [](const QString& text, const QString&) {
      Json m = Json::object();
      m["text"] = text.toStdString();
      m["url"] = "elsewhere";
      return m;
    };
    ai::setServices(services);
    const Json source =
        dynamicPageSource(j("{'title':'帖','thumb':'https://s.example.com/t.jpg','content':'<p>x</p>'}"),
                          QStringLiteral("https://site.example.com/archives/5"));
    // The page address given by the caller replaces the parser's. The title and picture come from
    // the post itself, with thumb stored as cover.
    QCOMPARE(source, j("{'text':'<p>x</p>','url':'https://site.example.com/archives/"
                       "5','title':'帖','cover':'https://s.example.com/t.jpg'}"));
    // Tags are removed without putting anything in their place, so the text of neighbouring
    // paragraphs runs together.
    QCOMPARE(dynamicPlain(QStringLiteral("<p>a<b>b</b></p><p>c</p>")), QStringLiteral("abc"));
  }
};

QTEST_GUILESS_MAIN(DynamicTaskTest)
#include "tst_dynamic_task.moc"
