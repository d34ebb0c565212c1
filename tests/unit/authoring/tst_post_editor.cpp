// The post editor against the TLS fake site: what each route opens, the coalesced autosave and the
// save at close, the body limit, the conflict check, submitting and scheduling, picture uploads
// and the printable export.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include "authoring_helper.h"
#include "core/authoring/post_fingerprint.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/state/app_state.h"
#include "core/templates/pending_submits.h"
#include "core/templates/template_store.h"
#include "pages/authoring/post_editor_state.h"
#include "read_only_file.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

namespace {

const QString conflict =
    QStringLiteral("网站内容已在别处变更。请保留本机草稿，重新载入官网最新版本后再编辑。");

Json draftOf(AppState& state, const char* key) {
  const Json drafts = state.drafts();
  return api::member(drafts, key);
}

void writeText(const QString& path, const QString& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.toUtf8());
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void fill(PostEditorState& editor, const QString& title, const QString& body) {
  editor.setTitle(title);
  editor.setContent(body);
}

}  // namespace

class PostEditorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void opensEachKindOfRoute() {
    AuthoringFixture fixture;
    // A new post opens empty and clean.
    auto fresh = fixture.openEditor();
    QCOMPARE(fresh->draftKey(), QStringLiteral("new"));
    QVERIFY(fresh->content().isEmpty() && fresh->message().isEmpty() && !fresh->dirty());

    // A site post of the user, without a local draft, opens from "post/info".
    Json& mine = fixture.posts->add(fixture.mia, QStringLiteral("旧标题"), QStringLiteral("<p>正文</p>"),
                                    QStringLiteral("rejected"));
    mine["tags"] = Json::parse("[{\"name\":\"乙\"},{\"name\":\"甲\"}]");
    mine["categories"] = Json::parse("[{\"id\":3,\"name\":\"游戏\"}]");
    const qint64 id = mine["id"].get<qint64>();
    auto site = fixture.openEditor(id);
    QCOMPARE(site->title(), QStringLiteral("旧标题"));
    QCOMPARE(site->tagText(), QStringLiteral("乙, 甲"));
    QCOMPARE(site->status(), QStringLiteral("pending"));
    QCOMPARE(site->oldStatus(), QStringLiteral("rejected"));
    QCOMPARE(site->draft().baseline, authoring::postFingerprint(fixture.posts->posts[id]));
    QCOMPARE(site->draft().categoryIds, QList<qint64>{3});
    QVERIFY(!site->dirty());
    const auto query = fixture.site.site->requestsTo("/api/v1/post/info").last();
    QCOMPARE(query.queryItem("include"), QStringLiteral("user,categories:simple,tags"));
    QCOMPARE(query.queryItem("exclude_view"), QStringLiteral("1"));

    // A local draft wins over the site copy: the site is not asked.
    await(
        fixture.state->saveDraft(QStringLiteral("post.%1").arg(id), Json{{"title", "本机版本"}, {"id", id}}));
    const int reads = fixture.requests("post/info");
    auto local = fixture.openEditor(id);
    QCOMPARE(local->title(), QStringLiteral("本机版本"));
    QCOMPARE(fixture.requests("post/info"), reads);

    // A dynamic-template draft keeps its task keys in what it saves.
    await(fixture.state->saveDraft(
        QStringLiteral("dynamic-t1"),
        Json::parse(
            "{\"dynamic_task_id\":\"t1\",\"dynamic_template_id\":null, "
            "\"title\":\"模板\",\"content\":\"<p>x</p>\",\"html\":false,\"content_format\":\"html\"}")));
    auto dynamic = fixture.openEditor(0, QStringLiteral("dynamic-t1"));
    QCOMPARE(dynamic->content(), QStringLiteral("<p>x</p>"));
    const Json snapshot = dynamic->snapshot();
    QCOMPARE(snapshot.begin().key(), std::string("dynamic_task_id"));
    QVERIFY(!snapshot.contains("dynamic_template_id"));

    // A search text without a stored draft opens empty.
    auto unknown = fixture.openEditor(0, QStringLiteral("dynamic-none"));
    QVERIFY(unknown->title().isEmpty() && unknown->message().isEmpty());

    // Another user's post is refused and nothing of it is filled in.
    const qint64 theirs =
        fixture.posts->add(fixture.noa, QStringLiteral("别人的"), QStringLiteral("<p>y</p>"), "publish")["id"]
            .get<qint64>();
    auto other = fixture.openEditor(theirs);
    QCOMPARE(other->message(), QStringLiteral("只能编辑自己的投稿"));
    QVERIFY(other->title().isEmpty());
    QVERIFY(other->loadFailed());
  }

  void autosaveCoalescesAndCloseSaves() {
    AuthoringFixture fixture;
    { auto opened = fixture.openEditor(); }
    QVERIFY(draftOf(*fixture.state, "new").is_null());  // opening alone writes nothing

    auto editor = fixture.openEditor();
    QSignalSpy saved(editor.get(), &PostEditorState::draftSaved);
    editor->setTitle(QStringLiteral("一"));
    editor->setContent(QStringLiteral("<p>a</p>"));
    editor->setTagText(QStringLiteral("标签"));
    QVERIFY(editor->autosavePending());
    QVERIFY(saved.wait(30000));
    QCOMPARE(saved.count(), 1);
    QVERIFY(!editor->autosavePending());
    const Json record = draftOf(*fixture.state, "new");
    QCOMPARE(record["title"], Json("一"));
    QCOMPARE(record["content"], Json("<p>a</p>"));
    QCOMPARE(record["tag_text"], Json("标签"));
    QVERIFY(editor->dirty());  // a local save is not a submit

    // A change just before closing is still saved.
    editor->setTitle(QStringLiteral("二"));
    editor.reset();
    QCOMPARE(draftOf(*fixture.state, "new")["title"], Json("二"));

    // A selection move in the source is no change.
    auto again = fixture.openEditor();
    again->setSelection(1, 2);
    again->setContent(again->content());
    QVERIFY(!again->dirty() && !again->autosavePending());
  }

  void failedSavesAreNeverSilent() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    QVERIFY(QDir().mkpath(fixture.settingsPath()));  // the settings file cannot be replaced
    editor->setTitle(QStringLiteral("写不进去"));
    await(editor->saveLocal());
    QVERIFY(editor->message().startsWith(QStringLiteral("本机草稿未能保存：")));
    editor.reset();
    auto recordedAtClose = [] {
      for (const DiagnosticEntry& entry : error_diagnostics::appDiagnostics().log())
        if (entry.source == QLatin1String("draft")) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(recordedAtClose(), 30000);
    // ... and said where the page was.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.messages.size() > 0 &&
                                 fixture.messages.last().startsWith(QStringLiteral("本机草稿未能保存：")),
                             30000);
  }

  // A body the editor accepts saves while the settings file has room; when it has none the editor
  // says so as the user types, names the drafts that take the room and offers the export.
  void aDraftThatNoLongerFitsIsSaidAtOnce() {
    AuthoringFixture fixture;
    const std::string chinese = QString(900000, QChar(0x6587)).toStdString();  // 2.7 MB each
    await(
        fixture.state->saveDraft(QStringLiteral("post.1"), Json{{"title", "旧稿一"}, {"content", chinese}}));
    await(
        fixture.state->saveDraft(QStringLiteral("post.2"), Json{{"title", "旧稿二"}, {"content", chinese}}));
    auto editor = fixture.openEditor();
    editor->setTitle(QStringLiteral("新稿"));
    editor->setContent(QString(300000, QChar(0x5B57)));  // 0.9 MB: fits
    QVERIFY(!editor->roomShort());
    QVERIFY(editor->message().isEmpty());
    QSignalSpy saved(editor.get(), &PostEditorState::draftSaved);
    QVERIFY(saved.wait(30000));
    // Keys in a body that could not outgrow the room measured last measure neither the draft nor
    // the file again, though other settings were written meanwhile; the save measures both.
    const int measures = editor->roomMeasures();
    await(fixture.state->saveDraft(QStringLiteral("post.3"), Json{{"title", "旧稿三"}, {"content", "短"}}));
    for (int more : {1, 2, 0}) editor->setContent(QString(300000 + more, QChar(0x5B57)));
    QCOMPARE(editor->roomMeasures(), measures);
    await(editor->saveLocal());
    QCOMPARE(editor->roomMeasures(), measures + 1);
    QVERIFY(!editor->roomShort());

    editor->setContent(QString(1000000, QChar(0x5B57)));  // 3 MB: the file would pass 8 MiB
    QVERIFY(editor->roomShort());                         // at once, not after the autosave
    QVERIFY(editor->message().startsWith(QStringLiteral("本机草稿未能保存：")));
    QVERIFY(editor->message().contains(QStringLiteral("《旧稿一》")));
    QVERIFY(editor->message().contains(QStringLiteral("《旧稿二》")));
    QVERIFY(editor->message().contains(QStringLiteral("打印/导出 HTML")));
    // Nothing is written meanwhile: the file keeps the draft that fitted.
    await(editor->saveLocal());
    QCOMPARE(draftOf(*fixture.state, "new")["content"].get<std::string>().size(), size_t(900000));

    // Room again: the note goes and the draft saves.
    await(fixture.state->saveDraft(QStringLiteral("post.2"), std::nullopt));
    editor->setContent(QString(999999, QChar(0x5B57)) + QStringLiteral("。"));
    QVERIFY(!editor->roomShort());
    QVERIFY(editor->message().isEmpty());
    await(editor->saveLocal());
    QCOMPARE(draftOf(*fixture.state, "new")["content"].get<std::string>().size(), size_t(3000000));
  }

  // The live preview follows the body once typing pauses, not at every key.
  void previewFollowsAPause() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    for (const char* body : {"<p>a</p>", "<p>ab</p>", "<p>abc</p>"})
      editor->setContent(QString::fromUtf8(body));
    QCOMPARE(editor->previewBuilds(), 0);
    QTRY_COMPARE(editor->previewBuilds(), 1);
    QTRY_VERIFY(editor->previewHtml().contains(QStringLiteral("abc")));
    editor->setLivePreview(false);
    QVERIFY(editor->previewHtml().isEmpty());
  }

  void bodyLimit() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    editor->setContent(QStringLiteral("<p>保留</p>"));
    editor->setContent(QString(post_editor::maxBody + 1, QLatin1Char('x')));
    QCOMPARE(editor->content(), QStringLiteral("<p>保留</p>"));
    QCOMPARE(fixture.messages.last(), QStringLiteral("正文请控制在100万字符以内，已保留修改前的内容"));
    editor->setContent(QString(post_editor::maxBody, QLatin1Char('x')));
    QCOMPARE(editor->content().size(), post_editor::maxBody);
    editor->applyEdit({QString(post_editor::maxBody + 1, QLatin1Char('y')), 0, 0});
    QCOMPARE(editor->content().size(), post_editor::maxBody);
    QCOMPARE(fixture.messages.last(), QStringLiteral("正文请控制在100万字符以内"));

    // Typing or pasting past the limit in the visual view is refused and said, too.
    VisualEditorSurface surface;
    editor->attachSurface(&surface);
    editor->setContent(QString(post_editor::maxBody - 3, QLatin1Char('x')));
    fixture.messages.clear();
    surface.type(surface.controller().value().text + QStringLiteral("粘贴的文字"), 0, 0);
    QCOMPARE(editor->content().size(), post_editor::maxBody - 3);
    QCOMPARE(fixture.messages, QStringList{QStringLiteral("正文请控制在100万字符以内，已保留修改前的内容")});
    editor->attachSurface(nullptr);

    // A stored draft already over the limit opens unchanged.
    await(fixture.state->saveDraft(QStringLiteral("long"),
                                   Json{{"content", QString(post_editor::maxBody + 5, 'z').toStdString()}}));
    auto longer = fixture.openEditor(0, QStringLiteral("long"));
    QCOMPARE(longer->content().size(), post_editor::maxBody + 5);
  }

  // The title keeps at most 500 code points (a surrogate pair counts one).
  void titleLimit() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    const QString emoji = QStringLiteral("\U0001F600");
    editor->setTitle(emoji.repeated(post_editor::maxTitle));
    QCOMPARE(editor->title().size(), 2 * post_editor::maxTitle);
    QSignalSpy shown(editor.get(), &PostEditorState::changed);
    editor->setTitle(emoji.repeated(post_editor::maxTitle) + QStringLiteral("x"));
    QCOMPARE(editor->title(), emoji.repeated(post_editor::maxTitle));
    QCOMPARE(shown.count(), 1);  // the field over the limit is given the kept title back
  }

  void conflictCheck() {
    AuthoringFixture fixture;
    const qint64 id = fixture.posts
                          ->add(fixture.mia, QStringLiteral("原题"), QStringLiteral("<p>b</p>"),
                                QStringLiteral("publish"))["id"]
                          .get<qint64>();
    auto editor = fixture.openEditor(id);
    editor->setContent(QStringLiteral("<p>改过</p>"));
    // One character of the title changes on the site; its time stays.
    fixture.posts->touch(id, QStringLiteral("原题!"), true);
    await(editor->submit());
    QCOMPARE(editor->message(),
             conflict + QStringLiteral("\n内容已保存在本机。若提交超时，请先核实管理列表，避免重复提交。"));
    QCOMPARE(fixture.requests("post/update"), 0);
    QCOMPARE(fixture.requests("post/editLock/refresh"), 0);
    QCOMPARE(draftOf(*fixture.state, QStringLiteral("post.%1").arg(id).toUtf8().constData())["content"],
             Json("<p>改过</p>"));
    QVERIFY(!editor->busy() && !editor->submitted());

    // A draft without its baseline cannot be sent either.
    await(fixture.state->saveDraft(QStringLiteral("post.%1").arg(id),
                                   Json{{"title", "t"}, {"content", "<p>c</p>"}, {"version", "x"}}));
    auto bare = fixture.openEditor(id);
    await(bare->submit());
    QVERIFY(bare->message().startsWith(conflict));
  }

  void submitsNewEditedAndRejectedPosts() {
    AuthoringFixture fixture;
    auto fresh = fixture.openEditor();
    fill(*fresh, QStringLiteral(" 新作 "), QStringLiteral("<p>内容</p><p> </p>"));
    fresh->setTagText(QStringLiteral("a,b，a"));
    await(fresh->submit());
    QCOMPARE(fixture.questions.last(), QStringLiteral("提交这篇投稿？"));
    QVERIFY(fixture.bodies.last().startsWith(QStringLiteral("新作\n状态：草稿\n内容将同步到 localhost。")));
    const Json sent = fixture.site.site->requestsTo("/api/v1/post/create").last().json();
    const Json expected = Json::parse(
        "{\"title\":\"新作\",\"content\":\"<p>内容</p>\",\"thumb\":\"\",\"tags\":[\"a\",\"b\"], "
        "\"categories\":[],\"status\":\"draft\"}");
    QCOMPARE(sent, expected);
    QVERIFY(fresh->submitted() && !fresh->dirty());
    QVERIFY(draftOf(*fixture.state, "new").is_null());
    QCOMPARE(fixture.messages.last(), QStringLiteral("投稿已同步到网站"));
    // Typing after the submit never brings the draft back.
    fresh->setTitle(QStringLiteral("再改"));
    await(fresh->saveLocal());
    QVERIFY(draftOf(*fixture.state, "new").is_null());

    // A rejected post goes to review, after its lock is refreshed, without a status.
    const qint64 id = fixture.posts
                          ->add(fixture.mia, QStringLiteral("退回的"), QStringLiteral("<p>r</p>"),
                                QStringLiteral("rejected"), QStringLiteral("请补充来源"))["id"]
                          .get<qint64>();
    auto rejected = fixture.openEditor(id);
    rejected->setContent(QStringLiteral("<p>补充了来源</p>"));
    await(rejected->submit());
    QCOMPARE(fixture.questions.last(), QStringLiteral("保存网站上的投稿？"));
    QCOMPARE(fixture.posts->locks, QList<qint64>{id});
    const Json review = fixture.site.site->requestsTo("/api/v1/post/review").last().json();
    QCOMPARE(review["id"], Json(id));
    QVERIFY(!review.contains("status"));
    QCOMPARE(fixture.posts->posts[id]["status"], Json("pending"));
    QVERIFY(rejected->submitted());

    // Declining the confirmation sends nothing.
    fixture.answerYes = false;
    auto declined = fixture.openEditor();
    fill(*declined, QStringLiteral("t"), QStringLiteral("<p>x</p>"));
    const int creates = fixture.requests("post/create");
    await(declined->submit());
    QCOMPARE(fixture.requests("post/create"), creates);
    QVERIFY(!declined->busy() && !declined->submitted());
  }

  void theConfirmationCarriesTheGuidanceFindings() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    fill(*editor, QStringLiteral("无分类的作品"), QStringLiteral("<p>只有一句话</p>"));
    fixture.answerYes = false;
    await(editor->submit());
    // Six findings, the first four shown, after the lines of the post.
    const QStringList lines = fixture.bodies.last().split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(3, 3),
             (QStringList{QString(), QStringLiteral("规范待核对 6 项："),
                          QStringLiteral("• 标题建议使用半角 []；前缀与作品名之间留一个空格。")}));
    QCOMPARE(lines.size(), 9);
    QVERIFY(lines.contains(QStringLiteral("• 尚未选择分类。根据实际作品选择大类及合适的子类。")));
  }

  void categoriesComeBackOnlyForTheOwner() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    QSignalSpy asked(editor.get(), &PostEditorState::categoriesRequested);
    await(editor->selectCategories());
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.last().first().toList(), QVariantList());
    editor->categoriesChosen({QVariant(qint64(12)), QVariant(qint64(3)), QVariant(qint64(12))});
    QCOMPARE(editor->categoryList(), (QVariantList{qint64(12), qint64(3)}));
    QVERIFY(editor->dirty());
    await(editor->selectCategories());
    QCOMPARE(asked.last().first().toList(), (QVariantList{qint64(12), qint64(3)}));
    // A picker answered after an account switch changes nothing.
    fixture.switchTo(QStringLiteral("noa"));
    editor->categoriesChosen({QVariant(qint64(5))});
    QCOMPARE(editor->categoryList(), (QVariantList{qint64(12), qint64(3)}));
  }

  void marksTheTemplateTaskSubmitted() {
    AuthoringFixture fixture;
    {
      auto store = await(DynamicTemplateStore::open(7, fixture.state->supportDirectory()));
      Json task = Json::parse("{\"id\":\"t1\",\"fields\":{}}");
      task["template"] = store->templates().first().json();
      store->saveTask(task);
      store->close();
    }
    await(
        fixture.state->saveDraft(QStringLiteral("dynamic-t1"),
                                 Json::parse("{\"dynamic_task_id\":\"t1\",\"title\":\"模板稿\","
                                             "\"content\":\"<p>正文</p><p></p>\",\"status\":\"pending\"}")));
    auto editor = fixture.openEditor(0, QStringLiteral("dynamic-t1"));
    await(editor->submit());
    QVERIFY(editor->submitted());
    const qint64 created = fixture.posts->posts.lastKey();
    auto store = await(DynamicTemplateStore::open(7, fixture.state->supportDirectory()));
    Json task = store->task(QStringLiteral("t1")).value();
    QCOMPARE(task["post_id"], Json(created));
    QCOMPARE(task["status"], Json("pending"));
    QCOMPARE(task["fields"]["body_html"], Json("<p>正文</p>"));
    QCOMPARE(store->messages(QStringLiteral("t1")).back()["content"],
             Json("已提交到官网，当前状态：待审核。"));
    store->close();
  }

  // The template database refusing the record (a read-only file): the post stays created and the
  // user is told; its id is kept, so the templates page records it in the task and a second
  // hand-off edits that post instead of creating another.
  void keepsTheSubmitTheTemplateDatabaseRefused() {
    AuthoringFixture fixture;
    const QString base = fixture.state->supportDirectory();
    {
      auto store = await(DynamicTemplateStore::open(7, base));
      Json task = Json::parse("{\"id\":\"t1\",\"fields\":{}}");
      task["template"] = store->templates().first().json();
      store->saveTask(task);
      store->close();
    }
    await(fixture.state->saveDraft(QStringLiteral("dynamic-t1"),
                                   Json::parse("{\"dynamic_task_id\":\"t1\",\"title\":\"模板稿\","
                                               "\"content\":\"<p>正文</p>\",\"status\":\"pending\"}")));
    auto editor = fixture.openEditor(0, QStringLiteral("dynamic-t1"));
    {
      test::ReadOnlyFile readOnly(DynamicTemplateStore::databasePath(7, base));
      await(editor->submit());
    }
    QVERIFY(editor->submitted());
    QCOMPARE(fixture.requests("post/create"), 1);
    const qint64 created = fixture.posts->posts.lastKey();
    QVERIFY2(fixture.messages.last().startsWith(
                 QStringLiteral("投稿已同步到网站（#") + QString::number(created) +
                 QStringLiteral("），但动态模板任务未能标记为已提交：模板库文件只读")),
             qPrintable(fixture.messages.last()));
    PendingSubmits pending(fixture.state->preferences());
    const std::optional<PendingSubmit> kept = pending.find(7, QStringLiteral("t1"));
    QVERIFY(kept);
    QCOMPARE(kept->postId, created);
    QCOMPARE(kept->status, QStringLiteral("pending"));
    QCOMPARE(kept->snapshot["content"], Json("<p>正文</p>"));

    auto store = await(DynamicTemplateStore::open(7, base));
    await(dynamic_templates::settlePending(*store, pending, 7));
    QCOMPARE(store->task(QStringLiteral("t1")).value()["post_id"], Json(created));
    QVERIFY(pending.of(7).isEmpty());
  }

  void checksBeforeAnyQuestion_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QString>("said");
    QTest::newRow("no title") << " "
                              << ""
                              << "draft"
                              << ""
                              << "请填写标题与正文";
    QTest::newRow("http cover") << "t"
                                << "http://img.example/a.jpg"
                                << "draft"
                                << ""
                                << "封面需为有效HTTPS图片地址";
    QTest::newRow("past schedule") << "t"
                                   << ""
                                   << "future"
                                   << "2020-01-01 00:00:00"
                                   << "定时时间需晚于现在，使用上海时间 YYYY-MM-DD HH:mm:ss";
  }
  void checksBeforeAnyQuestion() {
    QFETCH(QString, title);
    QFETCH(QString, thumb);
    QFETCH(QString, status);
    QFETCH(QString, schedule);
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    fill(*editor, title, QStringLiteral("<p>x</p>"));
    editor->setThumb(thumb);
    editor->setStatus(status);
    editor->setSchedule(schedule);
    await(editor->submit());
    QTEST(fixture.messages.last(), "said");
    QVERIFY(fixture.questions.isEmpty());
    QCOMPARE(fixture.requests("post/create"), 0);
  }

  void schedulesAPost() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    fill(*editor, QStringLiteral("定时"), QStringLiteral("<p>x</p>"));
    editor->setStatus(QStringLiteral("future"));
    editor->setSchedule(QStringLiteral("2099-05-01 08:00:00"));
    await(editor->submit());
    QVERIFY(fixture.bodies.last().contains(QStringLiteral("\n上海时间：2099-05-01 08:00:00\n")));
    const Json sent = fixture.site.site->requestsTo("/api/v1/post/create").last().json();
    QCOMPARE(sent["status"], Json("future"));
    QCOMPARE(sent["created_at"], Json("2099-05-01 08:00:00"));
  }

  void uploads() {
    AuthoringFixture fixture;
    QTemporaryDir dir;
    fixture.imagePath = dir.filePath(QStringLiteral("a.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(fixture.imagePath));
    Json answer = Json::parse("{\"code\":0,\"data\":{\"url\":\"/uploads/a.jpg\"}}");
    fixture.site.site->on("POST", "/api/v1/upload/image",
                          [&answer](const RecordedRequest&) { return FakeReply::json(answer); });

    auto editor = fixture.openEditor();
    editor->setContent(QStringLiteral("<p>ab</p>"));
    editor->setSelection(4, 4);
    await(editor->upload(false));
    const QString image = QStringLiteral("<img src=\"") + fixture.site.site->origin().replace('/', "&#47;") +
                          QStringLiteral("&#47;uploads&#47;a.jpg\" alt=\"图片\">");
    QCOMPARE(editor->content(), QStringLiteral("<p>a") + image + QStringLiteral("b</p>"));
    QVERIFY(fixture.site.site->lastRequest().body.contains("name=\"image\""));

    await(editor->upload(true));
    QCOMPARE(editor->thumb(), fixture.site.site->origin() + QStringLiteral("/uploads/a.jpg"));

    // An answer without an https picture is refused and inserts nothing.
    const QString before = editor->content();
    for (const char* reply :
         {"{\"code\":0,\"data\":{\"url\":\"http://img.example/a.jpg\"}}", "{\"code\":0,\"data\":{}}"}) {
      answer = Json::parse(reply);
      await(editor->upload(false));
      QCOMPARE(fixture.messages.last(), QStringLiteral("上传结果未包含有效图片地址"));
      QCOMPARE(editor->content(), before);
      QVERIFY(!editor->busy());
    }
    // A failing site answer is shown the same way.
    fixture.site.site->on("POST", "/api/v1/upload/image",
                          FakeReply::json(Json{{"code", 422}, {"message", "图片格式不支持"}}, 422));
    await(editor->upload(false));
    QCOMPARE(fixture.messages.last(), QStringLiteral("图片格式不支持"));
    QCOMPARE(editor->content(), before);
    // A cancelled pick ends quietly.
    fixture.imagePath.clear();
    const int said = int(fixture.messages.size());
    await(editor->upload(false));
    QCOMPARE(int(fixture.messages.size()), said);
  }

  void exportsAPrintablePage() {
    AuthoringFixture fixture;
    QTemporaryDir dir;
    fixture.savePath = dir.filePath(QStringLiteral("投稿"));
    auto editor = fixture.openEditor();
    fill(*editor, QStringLiteral("标题<"),
         QStringLiteral("<p onclick=\"x()\">正文</p><script>alert(1)</script>"));
    await(editor->exportPost(true));
    QFile file(fixture.savePath + QStringLiteral(".html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    QVERIFY(page.contains(QStringLiteral("<h1>标题&lt;</h1><p>正文</p></body>")));
    QCOMPARE(fixture.opened, QStringList{file.fileName()});
    QCOMPARE(fixture.messages.last(), QStringLiteral("文章已导出"));

    // The browser does not open: the file stays and the user is told where to look.
    fixture.opens = false;
    fixture.savePath = dir.filePath(QStringLiteral("second.html"));
    await(editor->exportPost(true));
    QVERIFY(QFile::exists(fixture.savePath));
    QCOMPARE(fixture.messages.last(),
             QStringLiteral("文件已保存，但系统浏览器未能打开；请从保存位置手动打开"));
    // A file that is there already is replaced only when the user says so.
    writeText(fixture.savePath, QStringLiteral("旧文件"));
    fixture.answerYes = false;
    await(editor->exportPost(false));
    QCOMPARE(fixture.questions.last(), QStringLiteral("替换已有的文件？"));
    QVERIFY(fixture.bodies.last().contains(QStringLiteral("second.html")));
    QCOMPARE(readText(fixture.savePath), QStringLiteral("旧文件"));
    fixture.answerYes = true;
    await(editor->exportPost(false));
    QVERIFY(readText(fixture.savePath).startsWith(QStringLiteral("<!doctype html>")));

    // A cancelled panel does nothing.
    fixture.savePath.clear();
    const int said = int(fixture.messages.size());
    await(editor->exportPost(false));
    QCOMPARE(int(fixture.messages.size()), said);
  }
};

QTEST_MAIN(PostEditorTest)
#include "tst_post_editor.moc"
