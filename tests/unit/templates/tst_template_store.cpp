// The per-account template database on a real SQLite file and in memory: schema and starters,
// versions, tasks and messages, memories and their search, submits, export, close, a writer killed
// mid-transaction, and a locked, read-only or damaged file.
#include <unistd.h>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <future>
#include <thread>

#include "base/failure.h"
#include "core/net/api.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/sqlite_db.h"
#include "core/templates/template_store.h"
#include "read_only_file.h"
#include "templates_helper.h"
#include "test_await.h"

using namespace dynamic_templates;
using tpl::j;

namespace {

// Gives "id@version" for each template in list order, so one comparison covers ids, versions and
// order.
QStringList ids(const QList<DynamicTemplate>& templates) {
  QStringList list;
  for (const auto& t : templates) list.append(t.id() + u'@' + QString::number(t.version()));
  return list;
}

// Takes one key from each row as text and keeps the row order, so comparing two columns also
// compares how the rows were sorted.
QStringList column(const Json& rows, const char* key) {
  QStringList list;
  for (const auto& row : rows) list.append(api::text(api::member(row, key)));
  return list;
}

// Tests that need several tasks differ only in this id; an empty one makes the task that saveTask
// must refuse.
Json taskWithId(const QString& id) {
  Json task = tpl::gameTask();
  task["id"] = id.toStdString();
  return task;
}

// The child of the crash-safety test: commits one task, then starts a transaction, writes and
// tells the parent, who kills it while the transaction is open.
int writerChild(const QString& path) {
  // The file must already hold the tables, since the child creates none; the parent opens and
  // closes a store on it first.
  sqlite::Connection db(path);
  db.exec("PRAGMA journal_mode = WAL");
  // Outside a transaction SQLite commits this statement by itself, so this row must survive the
  // kill.
  db.exec("INSERT INTO tasks(id,body,updated) VALUES('committed','{}','2026-01-01T00:00:00.000Z')");
  // Never committed and never rolled back by the child: the function does not return, so the
  // object's destructor does not run.
  sqlite::Transaction open(db);
  // 1 << 20 is 1,048,576 characters, so the eight rows put about 8 MB of text into the open
  // transaction.
  const QString big(1 << 20, u'x');
  for (int i = 0; i < 8; ++i)
    db.exec("INSERT INTO tasks(id,body,updated) VALUES(?,?,?)",
            {QStringLiteral("partial-%1").arg(i), big, QStringLiteral("2026-01-01T00:00:00.000Z")});
  // An uncommitted delete has to vanish like the inserts: the parent expects to find "kept" again.
  db.exec("DELETE FROM tasks WHERE id='kept'");
  fputs("inside\n", stdout);
  // With stdout on a pipe the line would stay in the buffer, and the parent would wait for it
  // until its timeout.
  fflush(stdout);
  // pause() returns when a signal has been handled, so it is called again to keep the transaction
  // open until the kill.
  for (;;) pause();
}

}  // namespace

class TemplateStoreTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Gives each on-disk store its own account number and so its own file in the directory all tests
  // share. The tests with a fixed number there start at 99, so this count has to stay below it.
  int fresh = 0;

  // A new store on a new file, or in memory.
  std::unique_ptr<DynamicTemplateStore> make(bool onDisk) {
    return onDisk ? tpl::fileStore(dir, ++fresh) : tpl::memoryStore();
  }
  // Not a slot, so Qt Test does not run it as a test. The _data functions call it to run their
  // test once in memory and once on a file.
  void backends() {
    QTest::addColumn<bool>("onDisk");
    QTest::newRow("memory") << false;
    QTest::newRow("file") << true;
  }

 private slots:
  void newDatabaseHoldsTheStarters_data() { backends(); }
  void newDatabaseHoldsTheStarters() {
    QFETCH(bool, onDisk);
    auto store = make(onDisk);
    QCOMPARE(store->templates().size(), 5);
    for (const auto& t : store->templates()) QCOMPARE(t.version(), 1);
    // An empty query lists the stored memories: here one for each of the five starters.
    const Json memories = store->search({});
    QCOMPARE(memories.size(), 5u);
    QStringList memoryIds = column(memories, "id");
    // Sorted because the order among the starters is not what this test is about.
    memoryIds.sort();
    QCOMPARE(memoryIds,
             (QStringList{"template.starter.animation", "template.starter.asmr", "template.starter.comic",
                          "template.starter.game", "template.starter.other"}));
    // The memory's text is made from the template's names, its notes and its version, so a search
    // for a name the template goes by finds it.
    QCOMPARE(api::text(api::member(store->search(QStringLiteral("音声分享")).at(0), "content")),
             QStringLiteral(
                 "音声 音声分享 ASMR / "
                 "音声\n原标题保留；来源链接满足一种即可。自购时提供证明。请结合官网须知确认。\n模板版本 1"));
  }

  void reopeningAddsNothingAndBringsDeletedStartersBack() {
    const QString path = DynamicTemplateStore::databasePath(99, dir.path());
    {
      // The inner block closes this store before the same file is opened again.
      auto store = tpl::fileStore(dir, 99);
      store->deleteTemplate(QStringLiteral("starter.asmr"));
      // The map has the id of a stored template, so this adds a version to it and no new template:
      // four templates are listed afterwards.
      store->saveTemplate(store->templates().first().json());  // a second version of some starter
      // The two side files exist while a database in WAL mode is in use, so they show the journal
      // mode the store has set.
      QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
      QVERIFY(QFile::exists(path + QStringLiteral("-shm")));
      QCOMPARE(store->templates().size(), 4);
      QVERIFY(!column(store->search({}), "id").contains(QStringLiteral("template.starter.asmr")));
    }
    auto store = tpl::fileStore(dir, 99);
    QCOMPARE(store->templates().size(), 5);
    QCOMPARE(store->templates().first().id(), QStringLiteral("starter.asmr"));  // seeded last, newest
    QCOMPARE(store->templates().first().version(), 1);
    QCOMPARE(store->search({}).size(), 5u);
    sqlite::Connection raw(path);
    // 2: the work-id index is in step with the full-text index.
    QCOMPARE(raw.select("PRAGMA user_version").at(0)["user_version"], 2);
    // Rows are counted by version: five starters, less the deleted one, plus the second version,
    // plus the starter seeded again make 6, while the list above shows 5 templates.
    QCOMPARE(raw.select("SELECT COUNT(*) AS n FROM templates").at(0)["n"], 6);
  }

  void versionsAreAppended_data() { backends(); }
  void versionsAreAppended() {
    QFETCH(bool, onDisk);
    auto store = make(onDisk);
    // The 7 in the map is ignored: the store numbers the versions itself, from 1 for a new id and
    // one up from the highest stored one after that.
    Json map = j("{'id':'t1','name':'A','kind':'comic','version':7}");
    QCOMPARE(store->saveTemplate(map).version(), 1);
    QCOMPARE(store->saveTemplate(map).version(), 2);
    QCOMPARE(store->saveTemplate(map).version(), 3);
    QCOMPARE(map["version"], 7);  // the caller's map is not changed
    // Without an id the store gives the template one of its own, and its versions begin at 1.
    const DynamicTemplate other = store->saveTemplate(j("{'name':'B','kind':'game'}"));
    QCOMPARE(other.version(), 1);
    // Newest first and one entry for each id: t1 appears once, at version 3. With the five
    // starters that makes seven.
    QCOMPARE(ids(store->templates()).mid(0, 2), (QStringList{other.id() + "@1", "t1@3"}));
    QCOMPARE(store->templates().size(), 7);
    QCOMPARE(tpl::formatError([&] { store->saveTemplate(j("{'name':'','kind':'game'}")); }),
             QStringLiteral("请填写模板名称并选择作品类型"));
  }

  void topVersionCannotBeSavedAgain() {
    auto store = tpl::fileStore(dir, 304);
    // A second connection to the same file lets a test write or read rows without going through
    // the store.
    sqlite::Connection raw(DynamicTemplateStore::databasePath(304, dir.path()));
    raw.exec(
        "INSERT INTO templates(id,version,body,updated) VALUES('top',1000000,"
        "'{\"id\":\"top\",\"name\":\"A\",\"kind\":\"game\",\"version\":1000000}','0')");
    // The failure names a UNIQUE constraint, so the version tried was one already stored. The old
    // row must stay as it was instead of being replaced.
    QVERIFY(tpl::apiFailure([&] {
              store->saveTemplate(j("{'id':'top','name':'B','kind':'game'}"));
            }).contains(QStringLiteral("UNIQUE")));
    QCOMPARE(raw.select("SELECT COUNT(*) AS n FROM templates WHERE id='top'").at(0)["n"], 1);
    // The memory of a version that was not saved must not appear either.
    QVERIFY(!column(store->search({}), "id").contains(QStringLiteral("template.top")));
  }

  void damagedTemplateIsSkippedAndRecorded() {
    auto store = tpl::fileStore(dir, 300);
    int recorded = 0;
    // The recorder receives the exception of each row that is skipped, so one call stands for the
    // one bad row.
    store->setSkipRecorder([&](std::exception_ptr) { ++recorded; });
    sqlite::Connection raw(DynamicTemplateStore::databasePath(300, dir.path()));
    // The row is valid SQL but its body has an empty name, which the store itself refuses to save.
    raw.exec(
        "INSERT INTO templates(id,version,body,updated) "
        "VALUES('bad',1,'{\"name\":\"\",\"kind\":\"game\"}','9')");
    // One bad row must not keep the sound templates from being listed.
    QCOMPARE(store->templates().size(), 5);
    QCOMPARE(recorded, 1);
  }

  void versionAndMemoryShareOneTransaction() {
    auto store = tpl::fileStore(dir, 301);
    sqlite::Connection raw(DynamicTemplateStore::databasePath(301, dir.path()));
    // With the search table gone, saving the template's memory fails. The version belongs to the
    // same transaction, so it must be undone and the row count must stay at 5.
    raw.exec("DROP TABLE memory_search");
    QVERIFY(
        tpl::apiFailure([&] { store->saveTemplate(store->templates().first().json()); }).startsWith("500 "));
    QCOMPARE(raw.select("SELECT COUNT(*) AS n FROM templates").at(0)["n"], 5);
  }

  void tasksRoundTrip_data() { backends(); }
  void tasksRoundTrip() {
    QFETCH(bool, onDisk);
    auto store = make(onDisk);
    Json first = taskWithId(QStringLiteral("a"));
    // A million bytes in each task shows that long bodies come back whole, in memory and from a
    // file.
    first["fields"]["description"] = std::string(1000000, 'd');
    Json second = taskWithId(QStringLiteral("b"));
    second["fields"]["description"] = std::string(1000000, 'e');
    store->saveTask(first);
    store->saveTask(second);
    // saveTask writes the time into the caller's task, which is why the stored copy can be
    // compared with "first" further down.
    const QString stamp = api::text(first["updated_at"]);
    // The form is fixed in width and ends in milliseconds and Z, so comparing two stamps as text
    // also compares them in time.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                 .match(stamp)
                 .hasMatch(),
             qPrintable(stamp));
    QVERIFY(api::text(second["updated_at"]) > stamp);
    QCOMPARE(column(store->tasks(), "id"), (QStringList{"b", "a"}));
    store->saveTask(first);  // an upsert, now the newest
    QCOMPARE(column(store->tasks(), "id"), (QStringList{"a", "b"}));
    QCOMPARE(*store->task(QStringLiteral("a")), first);
    // An unknown id gives an empty result and not a failure.
    QVERIFY(!store->task(QStringLiteral("none")));

    // The task is refused before the time is written into it, so the caller's copy is unchanged.
    Json blank = taskWithId({});
    const Json before = blank;
    QCOMPARE(tpl::formatError([&] { store->saveTask(blank); }), QStringLiteral("任务编号缺失"));
    QCOMPARE(blank, before);
    QCOMPARE(store->tasks().size(), 2u);
  }

  void lenientTaskBodies() {
    auto store = tpl::fileStore(dir, 302);
    sqlite::Connection raw(DynamicTemplateStore::databasePath(302, dir.path()));
    // One body is valid JSON but not an object, the other is not JSON at all. Both read as an
    // empty object, and the list still has a row for each.
    raw.exec("INSERT INTO tasks(id,body,updated) VALUES('list','[1]','1'),('broken','{','2')");
    QCOMPARE(*store->task(QStringLiteral("list")), Json::object());
    QCOMPARE(store->tasks(), Json::array({Json::object(), Json::object()}));
  }

  void messagesAndExport_data() { backends(); }
  void messagesAndExport() {
    QFETCH(bool, onDisk);
    auto store = make(onDisk);
    Json task = taskWithId(QStringLiteral("t"));
    store->saveTask(task);
    store->addMessage(QStringLiteral("t"), QStringLiteral("user"), QStringLiteral("你好"));
    store->addMessage(QStringLiteral("t"), QStringLiteral("tool"), QStringLiteral("已提取"));
    // Of the roles tried here "system" is the one refused, and the list below must hold only the
    // two messages before it.
    QCOMPARE(tpl::apiFailure([&] {
               store->addMessage(QStringLiteral("t"), QStringLiteral("system"), QStringLiteral("x"));
             }),
             QStringLiteral("400 消息类型错误"));
    const Json messages = store->messages(QStringLiteral("t"));
    QCOMPARE(column(messages, "role"), (QStringList{"user", "tool"}));
    QVERIFY(messages[0]["seq"].is_number_integer());
    QStringList keys;
    for (auto it = messages[0].begin(); it != messages[0].end(); ++it)
      keys.append(QString::fromStdString(it.key()));
    // The keys have to keep this order and not an alphabetical one, since the loop reads them as
    // they are stored in the object.
    QCOMPARE(keys, (QStringList{"seq", "role", "content", "created"}));

    const Json exported = Json::parse(store->exportTask(QStringLiteral("t")).toStdString());
    QCOMPARE(exported["task"], task);
    QCOMPARE(exported["messages"], messages);
    // An unknown task still exports as valid JSON, with null for the task, an empty list and an
    // indent of two blanks.
    QCOMPARE(store->exportTask(QStringLiteral("none")),
             QStringLiteral("{\n  \"task\": null,\n  \"messages\": []\n}"));
  }

  void deleteTaskIsWhole() {
    auto store = tpl::fileStore(dir, 303);
    // Two tasks are set up alike, each with a message and a memory, so that whatever happens to
    // "u" shows whether deleting "t" reaches too far.
    for (const char* id : {"t", "u"}) {
      Json task = taskWithId(QString::fromLatin1(id));
      store->saveTask(task);
      store->addMessage(QString::fromLatin1(id), QStringLiteral("user"), QStringLiteral("m"));
      store->putMemory(QStringLiteral("submission.") + id, QStringLiteral("作品：x"),
                       QStringLiteral("submission"), QStringLiteral("x"), QString::fromLatin1(id));
    }
    sqlite::Connection raw(DynamicTemplateStore::databasePath(303, dir.path()));
    // The trigger aborts any delete on memories, which makes deleteTask fail partway. The task,
    // its message and its searchable memory must all still be there afterwards.
    raw.exec("CREATE TRIGGER refuse BEFORE DELETE ON memories BEGIN SELECT RAISE(ABORT,'refused'); END");
    QVERIFY(
        tpl::apiFailure([&] { store->deleteTask(QStringLiteral("t")); }).contains(QStringLiteral("refused")));
    QVERIFY(store->task(QStringLiteral("t")));
    QCOMPARE(store->messages(QStringLiteral("t")).size(), 1u);
    QCOMPARE(store->search(QStringLiteral("作品：x")).size(), 2u);

    raw.exec("DROP TRIGGER refuse");
    store->deleteTask(QStringLiteral("t"));
    QVERIFY(!store->task(QStringLiteral("t")));
    QCOMPARE(store->messages(QStringLiteral("t")).size(), 0u);
    // The search no longer finds the memory of "t", so its full-text row went with it.
    QCOMPARE(column(store->search(QStringLiteral("作品：x")), "id"), QStringList{"submission.u"});
    QCOMPARE(store->messages(QStringLiteral("u")).size(), 1u);
    QCOMPARE(store->templates().size(), 5);
  }

  void search_data() {
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Adds each case twice, once for each kind of store, since both must give the same answer.
    const auto rows = [](const char* name, const QString& query, const QStringList& expected) {
      QTest::newRow(QByteArray(name) + " memory") << false << query << expected;
      QTest::newRow(QByteArray(name) + " file") << true << query << expected;
    };
    // Two letters are too short for a trigram index, so this query cannot be answered from it. The
    // blanks are trimmed, and the memory written later comes first.
    rows("two letters with blanks", QStringLiteral("  ab  "), {"m-ab", "m-cab"});
    // The percent sign must be taken literally. As a LIKE wildcard it would also match m-apct, "a
    // and 50%", which has an "a" but no "a%".
    rows("letter and percent", QStringLiteral("a%"), {"m-pct"});
    rows("underscore", QStringLiteral("_"), {"m-under"});
    rows("backslash", QStringLiteral("\\"), {"m-slash"});
    // A quote ends a string in the FTS5 query syntax unless it is doubled. The phrase must match
    // with its quotes, so m-noquote stays out.
    rows("phrase with a quote", QStringLiteral("say \"hi\""), {"m-quote"});
    rows("trigram in content", QStringLiteral("RJ01234567"), {"m-rj"});
    rows("no match", QStringLiteral("zzz"), {});
  }
  void search() {
    QFETCH(bool, onDisk);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    auto store = make(onDisk);
    // The starters' memories are removed so that the expected lists hold nothing but the memories
    // below.
    for (const auto& t : store->templates()) store->deleteTemplate(t.id());
    const QList<QPair<QString, QString>> memories = {
        {"m-cab", "cab"},
        {"m-ab", "xx ab"},
        {"m-pct", "100a% off"},
        {"m-apct", "a and 50%"},
        {"m-under", "snake_case"},
        {"m-slash", "c:\\dir"},
        {"m-quote", "they say \"hi\" there"},
        {"m-noquote", "they say hi there"},
        {"m-rj", "编号：RJ01234567"},
    };
    for (const auto& [id, content] : memories)
      store->putMemory(id, content, QStringLiteral("submission"), QStringLiteral("t"));
    QStringList found = column(store->search(query), "id");
    // The order is compared too, not just which memories were found.
    QCOMPARE(found, expected);
  }

  void searchReturnsAtMostTwenty() {
    auto store = tpl::memoryStore();
    // The number is padded to two digits, m00 to m24, and the last one written is the newest.
    for (int i = 0; i < 25; ++i)
      store->putMemory(QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("共同内容 %1").arg(i),
                       QStringLiteral("submission"), QStringLiteral("t"));
    const Json newest = store->search(QStringLiteral("   "));
    QCOMPARE(newest.size(), 20u);
    QCOMPARE(api::text(newest[0]["id"]), QStringLiteral("m24"));
    // The limit is checked on each way of searching: the blank query above, this four-character
    // phrase, and the two characters below, which are too short for trigrams.
    QCOMPARE(store->search(QStringLiteral("共同内容")).size(), 20u);
    QCOMPARE(store->search(QStringLiteral("共同")).size(), 20u);
    store->deleteMemory(QStringLiteral("m24"));
    QCOMPARE(api::text(store->search({})[0]["id"]), QStringLiteral("m23"));
    // The deleted memory was the one whose text held this phrase, so a match here would mean that
    // its full-text row was left behind.
    QCOMPARE(store->search(QStringLiteral("共同内容 24")).size(), 0u);
  }

  // The phrase search ranks without bm25's pass over the whole index: its rows must come in
  // bm25's own order, ties included, for phrases held once or many times, in titles and
  // contents of every length, with more matches than one answer holds and with fewer.
  void phraseSearchKeepsTheRankedOrder() {
    auto store = tpl::fileStore(dir, 305);
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(305);
    const QStringList words = {QStringLiteral("星海山"), QStringLiteral("RJ0123"), QStringLiteral("音声分享"),
                               QStringLiteral("月光下"), QStringLiteral("魔法学园")};
    for (int i = 0; i < 120; ++i) {
      // A title is one to six words run together; the content is up to 39 words, each followed by
      // a blank, and may be empty.
      QString title, content;
      for (int w = 0, n = 1 + int(random.bounded(6)); w < n; ++w)
        title += words[random.bounded(words.size())];
      for (int w = 0, n = int(random.bounded(40)); w < n; ++w)
        content += words[random.bounded(words.size())] + u' ';
      store->putMemory(QStringLiteral("m%1").arg(i), content, QStringLiteral("submission"), title);
    }
    sqlite::Connection raw(DynamicTemplateStore::databasePath(305, dir.path()));
    // The last two queries cross the border between two words: 学园星海 needs 魔法学园 before 星海山, and
    // 123月光 needs RJ0123 before 月光下. Only titles join words without a blank, so only they can
    // match.
    for (const QString& query :
         {QStringLiteral("星海山"), QStringLiteral("音声分享"), QStringLiteral("RJ0123"),
          QStringLiteral("学园星海"), QStringLiteral("123月光")}) {
      // The reference is FTS5's own order: the quotes make the query a phrase, and rank is bm25 by
      // default.
      const Json ranked = raw.select(
          "SELECT m.id FROM memory_search f JOIN memories m ON m.id=f.id WHERE memory_search MATCH ? ORDER "
          "BY "
          "rank LIMIT ?",
          {u'"' + query + u'"', qint64(20)});
      // Two empty lists would compare equal and prove nothing, so each query must have matches.
      QVERIFY2(!ranked.empty(), qPrintable(query));
      QCOMPARE(column(store->search(query), "id"), column(ranked, "id"));
    }
  }

  // A work id is looked up in its own index: the rows must be the full-text search's own, in
  // bm25's order, for ids held once or many times, in titles and contents of every length, in
  // either case, inside longer ids and glued to other letters, with exact ties in the index's row
  // order (rewritten and deleted memories included), with more matches than one answer holds and
  // with fewer.
  void workIdSearchKeepsTheRankedOrder() {
    auto store = tpl::fileStore(dir, 306);
    // Leaves only the memories written below in the index.
    for (const auto& t : store->templates()) store->deleteTemplate(t.id());
    QRandomGenerator random(306);
    // The list holds near misses on purpose. A search for RJ01234567 must also find rj01234567,
    // RJ012345678 and XRJ01234567, but not RJ012345, which is shorter, nor "RJ 01234567", which
    // has a blank inside.
    const QStringList words = {
        QStringLiteral("RJ01234567"),        QStringLiteral("rj01234567"),  QStringLiteral("RJ012345"),
        QStringLiteral("RJ012345678"),       QStringLiteral("XRJ01234567"), QStringLiteral("RJ01234568"),
        QStringLiteral("BJ99887766"),        QStringLiteral("作品：星海"),  QStringLiteral("音声分享 v3"),
        QStringLiteral("投稿ID：501234567"), QStringLiteral("RJ 01234567"),
    };
    for (int i = 0; i < 150; ++i) {
      QString title, content;
      for (int w = 0, n = int(random.bounded(4)); w < n; ++w) title += words[random.bounded(words.size())];
      // About half the words get no blank after them, so ids also occur glued to the next word.
      for (int w = 0, n = int(random.bounded(30)); w < n; ++w)
        content +=
            words[random.bounded(words.size())] + (random.bounded(2) ? QStringLiteral(" ") : QString());
      store->putMemory(QStringLiteral("m%1").arg(i), content, QStringLiteral("submission"), title);
    }
    // Three with an id held nowhere else, once, twice and in the title.
    store->putMemory(QStringLiteral("vj-once"), QStringLiteral("编号：VJ55556666 作品：星海星海星海"),
                     QStringLiteral("submission"), QStringLiteral("t"));
    // The second id contains the first, so this memory holds VJ55556666 twice, while vj-once has
    // it once and vj-title only in small letters.
    store->putMemory(QStringLiteral("vj-twice"), QStringLiteral("VJ55556666、VJ555566667"),
                     QStringLiteral("submission"), QStringLiteral("t"));
    store->putMemory(QStringLiteral("vj-title"), QStringLiteral("作品"), QStringLiteral("submission"),
                     QStringLiteral("vj55556666"));
    // Thirty memories alike: every one ranks the same.
    for (int i = 0; i < 30; ++i)
      store->putMemory(QStringLiteral("same%1").arg(i), QStringLiteral("编号：RJ01234567 BJ11112222"),
                       QStringLiteral("submission"), QStringLiteral("同名"));
    store->putMemory(QStringLiteral("same3"), QStringLiteral("编号：RJ01234567 BJ11112222"),
                     QStringLiteral("submission"), QStringLiteral("同名"));  // written again: a new row
    // Leaves a gap among the equal rows. 29 of them remain, still more than the 20 an answer
    // holds, so the order of ties decides which are returned.
    store->deleteMemory(QStringLiteral("same7"));
    store->deleteMemory(QStringLiteral("m4"));

    sqlite::Connection raw(DynamicTemplateStore::databasePath(306, dir.path()));
    // Asks the full-text table directly through the second connection, with the same limit of 20
    // as the store's search.
    const auto reference = [&](const QString& query) {
      return column(raw.select("SELECT m.id FROM memory_search f JOIN memories m ON m.id=f.id WHERE "
                               "memory_search MATCH ? ORDER BY rank LIMIT ?",
                               {u'"' + query + u'"', qint64(20)}),
                    "id");
    };
    // The queries cover a whole id, the beginning of one, mixed case, ids held by few or many
    // memories, one that no memory holds, and one longer than any id in the words.
    for (const QString& query :
         {QStringLiteral("RJ01234567"), QStringLiteral("rj012345"), QStringLiteral("Rj0123456"),
          QStringLiteral("BJ99887766"), QStringLiteral("VJ55556666"), QStringLiteral("bj11112222"),
          QStringLiteral("RJ01234568"), QStringLiteral("RJ000000"), QStringLiteral("RJ0123456789")}) {
      const QStringList expected = reference(query);
      QCOMPARE(column(store->search(query), "id"), expected);
      // Blanks around a work id must not change the answer or its order.
      QCOMPARE(column(store->search(QStringLiteral("  ") + query + u' '), "id"), expected);
    }
    QCOMPARE(reference(QStringLiteral("bj11112222")).size(), 20);  // more matches than an answer holds
    QCOMPARE(reference(QStringLiteral("VJ55556666")).size(), 3);
    // The loop above compared two empty lists for this id; this line confirms that was the
    // intended case.
    QVERIFY(reference(QStringLiteral("RJ000000")).isEmpty());
    // Ids are kept in small letters in the index. The count shows that the table was filled, which
    // equal search results alone would not prove.
    QVERIFY(raw.select("SELECT work FROM memory_work_ids WHERE work='rj01234567'").size() > 20u);
  }

  // A file written by a build without the work-id index (or written to by one after this build
  // filled it) is filled again from its full-text rows when it opens.
  void workIdIndexIsFilledFromAnOlderFile() {
    const qint64 uid = 307;
    const QString path = DynamicTemplateStore::databasePath(uid, dir.path());
    // The file is written here before any store has been opened for this account, so its folder
    // has to be made first.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Writes a memory and its full-text row but leaves memory_work_ids alone, so after a store has
    // filled that index this makes it out of date.
    const auto writeAsAnOlderBuild = [&](const QString& id, const QString& content) {
      sqlite::Connection raw(path);
      raw.exec(
          "CREATE TABLE IF NOT EXISTS memories (id TEXT PRIMARY KEY, task_id TEXT, kind TEXT NOT NULL, title "
          "TEXT NOT NULL, content TEXT NOT NULL, updated TEXT NOT NULL)");
      raw.exec(
          "CREATE VIRTUAL TABLE IF NOT EXISTS memory_search USING fts5(id UNINDEXED, title, content, "
          "tokenize='trigram')");
      raw.exec(
          "INSERT INTO memories(id,task_id,kind,title,content,updated) VALUES(?,NULL,'submission','t',?,"
          "'2026-01-01T00:00:00.000Z') ON CONFLICT(id) DO UPDATE SET content=excluded.content",
          {id, content});
      // A virtual table does not support ON CONFLICT updates, so the old full-text row is deleted
      // and a new one inserted.
      raw.exec("DELETE FROM memory_search WHERE id=?", {id});
      raw.exec("INSERT INTO memory_search(id,title,content) VALUES(?,'t',?)", {id, content});
      // The lower number tells the next opening that the work-id index cannot be relied on and has
      // to be filled again.
      raw.exec("PRAGMA user_version = 1");
    };
    const auto found = [&](const QString& query) {
      // The store is a temporary: it is opened, which refills the index, searched once, and closed
      // at the end of the statement.
      QStringList ids = column(tpl::fileStore(dir, uid)->search(query), "id");
      sqlite::Connection raw(path);
      const Json ranked = raw.select(
          "SELECT m.id FROM memory_search f JOIN memories m ON m.id=f.id WHERE memory_search MATCH ? ORDER "
          "BY "
          "rank LIMIT 20",
          {u'"' + query + u'"'});
      // A wrong order comes back as a marker in front of the ids, so the comparison in the test
      // fails and shows them. Otherwise the ids are sorted, so the expected lists need not know
      // the ranking.
      if (ids != column(ranked, "id")) return QStringList{QStringLiteral("not in the ranked order")} + ids;
      ids.sort();
      return ids;
    };
    writeAsAnOlderBuild(QStringLiteral("old-a"), QStringLiteral("编号：RJ01234567"));
    writeAsAnOlderBuild(QStringLiteral("old-b"), QStringLiteral("编号：RJ01234567 RJ01234567 RJ07654321"));
    // Opening the store also sets the file to version 2, so the writes further down are made to a
    // file that was already filled once.
    QCOMPARE(found(QStringLiteral("RJ01234567")), (QStringList{"old-a", "old-b"}));
    QCOMPARE(found(QStringLiteral("RJ07654321")), QStringList{"old-b"});
    // The older build rewrites one memory and adds another.
    writeAsAnOlderBuild(QStringLiteral("old-b"), QStringLiteral("编号：RJ07654321"));
    // An index left as it was would still give old-b for RJ01234567 and would not know old-c at
    // all.
    writeAsAnOlderBuild(QStringLiteral("old-c"), QStringLiteral("编号：RJ01234567 RJ01234567"));
    QCOMPARE(found(QStringLiteral("RJ01234567")), (QStringList{"old-a", "old-c"}));
    QCOMPARE(found(QStringLiteral("RJ07654321")), QStringList{"old-b"});
    sqlite::Connection raw(path);
    QCOMPARE(raw.select("PRAGMA user_version").at(0)["user_version"], 2);
  }

  // Each row has the status sent to the website, followed by what the task, its chat and the
  // memories must hold afterwards.
  void markSubmitted_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("taskStatus");
    QTest::addColumn<QString>("desired");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("memory");
    // A draft is the one case here without a submission memory, and the task gets website_draft as
    // its status while the desired one stays "draft".
    QTest::newRow("draft") << "draft"
                           << "website_draft"
                           << "draft"
                           << ""
                           << "已保存到官网草稿。" << false;
    QTest::newRow("publish") << "publish"
                             << "publish"
                             << "publish"
                             << ""
                             << "已提交到官网，当前状态：已发布。" << true;
    // The task has this schedule before the submit. "future" keeps it, and the other three
    // statuses clear it.
    QTest::newRow("future keeps schedule") << "future"
                                           << "future"
                                           << "future"
                                           << "2027-01-02 08:00:00"
                                           << "已提交到官网，当前状态：已排期。" << true;
    // An unknown status is stored and shown as it came, but the desired status falls back to
    // "pending".
    QTest::newRow("unknown") << "private"
                             << "private"
                             << "pending"
                             << ""
                             << "已提交到官网，当前状态：private。" << true;
  }
  void markSubmitted() {
    QFETCH(QString, status);
    QFETCH(QString, taskStatus);
    QFETCH(QString, desired);
    QFETCH(QString, schedule);
    QFETCH(QString, message);
    QFETCH(bool, memory);
    auto store = make(true);
    Json task = taskWithId(QStringLiteral("t"));
    task["schedule"] = "2027-01-02 08:00:00";
    // The work number in this address is what the memory's 编号 line is expected to show.
    task["fields"]["source_urls"] =
        Json::array({"https://www.dlsite.com/maniax/work/=/product_id/RJ01234567.html"});
    store->saveTask(task);
    const Json snapshot =
        j("{'title':'作品甲','content':'<p>正文</p>','thumb':'https://img.example.com/c.jpg',"
          "'tag_text':'a,b','category_ids':[3,4],'version':'2027-01-01 10:00:00','baseline':'abc'}");
    // Copies the snapshot into the task, sets its statuses, adds the chat message and, except for
    // a draft, writes the memory. The checks below follow these parts.
    store->markSubmitted(QStringLiteral("t"), 1234, snapshot, status);
    const Json saved = *store->task(QStringLiteral("t"));
    QCOMPARE(api::text(saved["status"]), taskStatus);
    QCOMPARE(api::text(saved["desired_status"]), desired);
    QCOMPARE(api::text(saved["schedule"]), schedule);
    QCOMPARE(saved["post_id"], 1234);
    QCOMPARE(saved["needs_latest"], true);
    QCOMPARE(saved["editor_snapshot"], snapshot);
    QCOMPARE(saved["category_ids"], Json::array({3, 4}));
    // The content of the snapshot becomes the task's body and is marked as a full body; tag_text
    // goes to the tags in the same way.
    QCOMPARE(saved["fields"]["body_html"], "<p>正文</p>");
    QCOMPARE(saved["fields"]["full_body"], true);
    QCOMPARE(saved["fields"]["tags"], "a,b");
    QCOMPARE(api::text(saved["version"]), QStringLiteral("2027-01-01 10:00:00"));
    QCOMPARE(column(store->messages(QStringLiteral("t")), "content"), QStringList{message});
    const Json memories = store->search(QStringLiteral("投稿ID：1234"));
    QCOMPARE(memories.size(), memory ? 1u : 0u);
    if (memory) {
      QCOMPARE(api::text(memories[0]["task_id"]), QStringLiteral("t"));
      QCOMPARE(api::text(memories[0]["title"]), QStringLiteral("作品甲"));
      QVERIFY(api::text(memories[0]["content"]).contains(QStringLiteral("编号：RJ01234567")));
    }
    // The task count of 1 shows that no task is created for an unknown id.
    store->markSubmitted(QStringLiteral("gone"), 1, snapshot, status);  // no such task: nothing
    QCOMPARE(store->tasks().size(), 1u);
  }

  void closedStoreRefusesWork() {
    auto store = tpl::memoryStore();
    store->close();
    // Closing a second time must do nothing.
    store->close();
    QVERIFY(store->closed());
    QCOMPARE(tpl::apiFailure([&] { store->templates(); }), QStringLiteral("499 模板库已关闭"));
    Json task = taskWithId(QStringLiteral("t"));
    const Json before = task;
    // The refusal comes before the time is written into the task, so the caller's copy stays equal
    // to "before".
    QCOMPARE(tpl::apiFailure([&] { store->saveTask(task); }), QStringLiteral("499 模板库已关闭"));
    QCOMPARE(task, before);
  }

  void openRefusesSignedOut() {
    QTemporaryDir empty;
    // Account 0 stands for nobody signed in. It is refused before the folder is created, so the
    // directory must still be empty.
    QCOMPARE(tpl::apiFailure([&] { tpl::fileStore(empty, 0); }), QStringLiteral("400 需要已登录账号"));
    QVERIFY(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    auto store = tpl::fileStore(empty, 5);
    QVERIFY(QFile::exists(empty.path() + QStringLiteral("/dynamic-templates/account-5.sqlite")));
  }

  void submitRecordReportsFailures() {
    QTemporaryDir base;
    // The page keeps its store open while the editor records the submit on a second connection.
    auto page = tpl::fileStore(base, 8);
    Json task = taskWithId(QStringLiteral("t"));
    page->saveTask(task);
    test::await(
        recordSubmit(8, base.path(), QStringLiteral("t"), 5, j("{'title':'x'}"), QStringLiteral("publish")));
    // The store that was already open sees what the other connection wrote, without being opened
    // again.
    QCOMPARE(api::text(page->task(QStringLiteral("t"))->at("status")), QStringLiteral("publish"));
    QCOMPARE(page->messages(QStringLiteral("t")).size(), 1u);
    // The folder exists because the store for account 8 was opened in it, so the file for account
    // 9 can be placed there by hand.
    QFile blocker(base.path() + QStringLiteral("/dynamic-templates/account-9.sqlite"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write(QByteArray(4096, 'n'));  // not a database
    blocker.close();
    QVERIFY_THROWS_EXCEPTION(ApiFailure,
                             test::await(recordSubmit(9, base.path(), QStringLiteral("t"), 5, {}, {})));
    // The editor leaves a damaged file where it is, for the templates page to set aside.
    QCOMPARE(QFileInfo(blocker.fileName()).size(), 4096);
  }

  // Another program holding the write lock: the store waits for it and goes on when it ends in
  // time; one that keeps it gets a Chinese answer, and nothing changed.
  void lockedDatabase() {
    QTemporaryDir base;
    auto store = tpl::fileStore(base, 21);
    const QString path = DynamicTemplateStore::databasePath(21, base.path());
    // The first promise tells this thread that the lock is held, the second tells the holder to
    // let go of it.
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
      sqlite::Connection other(path);
      other.exec("BEGIN EXCLUSIVE");
      locked.set_value();
      release.get_future().wait();
      other.exec("ROLLBACK");
    });
    // Without this wait the save could run before the lock was taken, and the test would show
    // nothing.
    locked.get_future().wait();
    release.set_value();  // the lock ends while the write below waits for it
    Json task = taskWithId(QStringLiteral("t"));
    store->saveTask(task);
    // The holder's connection has to be finished before this thread takes the lock itself further
    // down.
    holder.join();
    QVERIFY(store->task(QStringLiteral("t")));

    sqlite::Connection other(path);
    // This lock is kept for the whole save, so the wait runs out and the answer names the cause.
    other.exec("BEGIN EXCLUSIVE");
    Json second = taskWithId(QStringLiteral("u"));
    QCOMPARE(tpl::apiFailure([&] { store->saveTask(second); }),
             QStringLiteral("500 模板库正被另一个程序占用，请关闭占用它的程序后重试"));
    // The lock is given up before the check, so a missing "u" means that it was not written and
    // not that it could not be read.
    other.exec("ROLLBACK");
    QVERIFY(!store->task(QStringLiteral("u")));
  }

  // A read-only file is not damaged: it stays where it is, and the answer says what to check.
  void readOnlyDatabase() {
    QTemporaryDir base;
    {
      auto store = tpl::fileStore(base, 22);
      Json task = taskWithId(QStringLiteral("t"));
      store->saveTask(task);
    }
    const QString path = DynamicTemplateStore::databasePath(22, base.path());
    test::ReadOnlyFile readOnly(path);
    // The refusal comes from opening the store, before any change is tried, and names the full
    // path so the user can find the file.
    QCOMPARE(tpl::apiFailure([&] { tpl::fileStore(base, 22); }),
             QStringLiteral("500 模板库文件只读，无法保存更改：") + path +
                 QStringLiteral("。请检查这个文件及其文件夹的写入权限"));
    // No file with a damaged name may lie beside it: being read-only must not start the recovery
    // that a broken file gets.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*.damaged-*")}), QStringList());
  }

  // A file that is not a sound database is set aside beside itself, byte for byte, and a new
  // database with the starters takes its place; the notice says where the old file went.
  void damagedDatabaseIsSetAside_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("pages overwritten") << "overwrite";
  }
  void damagedDatabaseIsSetAside() {
    QFETCH(QString, damage);
    QTemporaryDir base;
    {
      auto store = tpl::fileStore(base, 23);
      // 40 tasks of 3000 bytes each make about 120 kB, so the file has many pages and the damage
      // below hits real data. Closing the last connection moves the write-ahead log into the main
      // file.
      for (int i = 0; i < 40; ++i) {
        Json task = taskWithId(QStringLiteral("t%1").arg(i));
        task["fields"]["description"] = std::string(3000, 'd');
        store->saveTask(task);
      }
    }
    const QString path = DynamicTemplateStore::databasePath(23, base.path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (damage == u"garbage") {
      file.resize(0);
      file.write(QByteArray(4096, 'n'));
    } else if (damage == u"truncate") {
      // The beginning of the file stays valid but describes more pages than are left.
      file.resize(file.size() / 2);
    } else {
      // Skips the first 4096 bytes, so the database header is still there, and overwrites the next
      // 32768. Looking at the header alone would not reveal this damage.
      file.seek(4096);
      file.write(QByteArray(4096 * 8, '\xff'));
    }
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes are read after the damage and before the store is opened, to be compared with the
    // file set aside.
    const QByteArray damaged = file.readAll();
    file.close();

    // Opening does the whole recovery: it notices the damage, moves the file and seeds a new
    // database.
    auto store = tpl::fileStore(base, 23);
    QCOMPARE(store->templates().size(), 5);
    QCOMPARE(column(store->tasks(), "id"), QStringList());
    // A pattern is used because the end of the name is not fixed; exactly one file must match it.
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("account-23.sqlite.damaged-*")});
    QCOMPARE(aside.size(), 1);
    const QString moved = QFileInfo(path).absolutePath() + u'/' + aside.first();
    QFile old(moved);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), damaged);
    QCOMPARE(store->recoveryNotice(),
             QStringLiteral("模板库文件已损坏，已移到 ") + moved +
                 QStringLiteral("，并新建了模板库。原有的模板与任务仍在那个文件中。"));
    // A sound file opens without a notice.
    store->close();
    QCOMPARE(tpl::fileStore(base, 23)->recoveryNotice(), QString());
  }

  void writerKilledMidTransactionLeavesTheDatabaseWhole() {
    // Builds the tables and the task "kept" first and closes the store, since the child only
    // writes rows.
    QTemporaryDir base;
    {
      auto store = tpl::fileStore(base, 11);
      Json kept = taskWithId(QStringLiteral("kept"));
      store->saveTask(kept);
    }
    const QString path = DynamicTemplateStore::databasePath(11, base.path());
    QProcess child;
    // Starts this same program again; main() sees --writer and runs writerChild instead of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), path});
    QVERIFY(child.waitForStarted());
    while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(60000));  // the child's own signal
    // The line is printed after the last write, so from here on the child is inside its
    // transaction with everything written.
    QCOMPARE(child.readLine(), QByteArray("inside\n"));
    // On Unix this is SIGKILL, which the child cannot handle: nothing in it is rolled back or
    // closed, as in a crash.
    child.kill();
    QVERIFY(child.waitForFinished());

    // The first connection after the kill makes SQLite recover from the write-ahead log, which
    // keeps committed transactions and drops the unfinished one.
    sqlite::Connection raw(path);
    QCOMPARE(raw.select("PRAGMA integrity_check").at(0)["integrity_check"], "ok");
    auto store = tpl::fileStore(base, 11);
    // The count leaves no room for any of the eight partial rows; the lines below name the two
    // that must be there.
    QCOMPARE(column(store->tasks(), "id").size(), 2);  // "kept" and the child's committed task
    QVERIFY(store->task(QStringLiteral("kept")));
    QVERIFY(store->task(QStringLiteral("committed")));
    QVERIFY(!store->task(QStringLiteral("partial-0")));
    QCOMPARE(store->templates().size(), 5);
  }
};

// Written by hand instead of with a QTEST macro because the program has to serve as the child
// process too.
int main(int argc, char** argv) {
  // Checked before the application object and the tests exist. writerChild never returns, so the
  // child gets no further than this line.
  if (argc == 3 && QByteArray(argv[1]) == "--writer") return writerChild(QString::fromLocal8Bit(argv[2]));
  // Needed for the child process and for applicationFilePath(), by which the program finds itself
  // to start again.
  QCoreApplication app(argc, argv);
  TemplateStoreTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_template_store.moc"
