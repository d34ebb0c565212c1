// The comments under an article, in the shell against the fake site: they load without a QML
// warning in both themes and both widths, scroll with the article with their tiles built only
// near the window, open a discussion, and a comment written with a sticker and a pasted picture
// shows in the list, where it can be liked and answered. Every sticker picture asked for by the
// views is released once they have gone.
#include <QQuickItem>
#include <QSslConfiguration>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "comments_smoke.h"
#include "core/state/app_state.h"
#include "fake_articles.h"
#include "fake_site_reading.h"
#include "look/theme.h"
#include "pages/reading/comment_composer_state.h"
#include "pages/reading/comments_pane_state.h"
#include "test_ca.h"
#include "ui/rich/sticker_images.h"
#include "ui_smoke_helper.h"
#include "unit/reading/reading_helper.cpp"

using test::await;
using Json = nlohmann::ordered_json;
using namespace comments_smoke;

namespace {

constexpr qint64 kShort = 100;  // an article of a few lines
constexpr qint64 kLong = 103;   // an article of many screens

QQuickItem* scrollTo(UiSmoke& smoke, const char* name) {
  QQuickItem* target = waitFor(smoke, name);
  auto* body = search<QQuickItem>(smoke.window()->contentItem(), QStringLiteral("article.body"));
  if (!target || !body) return nullptr;
  const double top = target->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF()).y();
  const double room = body->property("contentHeight").toDouble() - body->height();
  body->setProperty("contentY", std::clamp(top - 40, 0.0, std::max(0.0, room)));
  smoke.settle();
  return target;
}

void typeText(UiSmoke& smoke, const QByteArray& text) {
  for (const char c : text) QTest::keyClick(smoke.window(), c);
}

}  // namespace

class CommentsSmokeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ReadingFixture> fixture;
  std::unique_ptr<FakeReadingSite> reading;
  qint64 pinned = 0;

  std::unique_ptr<UiSmoke> openArticle(qint64 id, QSize size = QSize(1280, 820)) {
    auto smoke = std::make_unique<UiSmoke>(UiSmoke::OnWarning::Fail, size);
    [&] { QVERIFY(smoke->load(QUrl("qrc:/Lyrano/App/LyranoApp.qml"))); }();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(search<DesktopShellState>(smoke->root(), QString()), 30000); }();
    search<DesktopShellState>(smoke->root(), QString())->open(DeskRoute("article", "作品详情", {}, {}, id));
    [&] { QVERIFY(waitFor(*smoke, "article.content")); }();
    return smoke;
  }

 private Q_SLOTS:
  void init() {
    fixture = std::make_unique<ReadingFixture>();
    reading = std::make_unique<FakeReadingSite>(*fixture->site.site);
    reading->user = [] { return qint64(7); };
    const QString origin = fixture->site.site->origin();
    reading->post = [origin](qint64 id) -> std::optional<Json> {
      Json post = Json::object();
      post["id"] = id;
      post["title"] = "夏日港口：一段安静的旅程";
      post["content"] = id == kLong ? fake_articles::articleBody(3, origin).toStdString()
                                    : std::string("<p>港口的清晨，雾气还没有散。</p>");
      post["user"] = Json{{"id", 7}, {"nickname", "米娅"}, {"avatar", ""}};
      post["user_id"] = 7;
      post["created_at"] = "2024-05-01T10:00:00+08:00";
      post["view_count"] = 1287;
      post["is_locked"] = false;
      return post;
    };
    fixture->site.site->onPrefix("GET", "/uploads/article/", [](const RecordedRequest&) {
      FakeReply reply;
      reply.body = gradientPng(960, 540, QColor(0x8A6ADB), QColor(0xE797B7));
      return reply.header("Content-Type", "image/png");
    });
    const Json mio{{"id", 31}, {"nickname", "澪"}, {"avatar", ""}};
    for (const qint64 post : {kShort, kLong}) {
      const Json top =
          fixture->comments->add(post, 0, mio, "置顶说明 [harbek_1:3]\n下载失效请在楼下回复。", true, 12);
      if (post == kShort) pinned = top["id"].get<qint64>();
      for (int i = 0; i < 4; ++i)
        fixture->comments->add(post, top["id"].get<qint64>(), fixture->noa, "同感 [paopao:2] 谢谢整理");
      fixture->comments->add(post, 0, fixture->mia,
                             "<b>好看</b> 截图：" + origin + "/images/stickers/aru/3.png 。");
      for (int i = 0; i < 8; ++i) {
        const Json floor = fixture->comments->add(
            post, 0, i % 2 ? fixture->noa : mio,
            QStringLiteral("第 %1 楼：这一段写得真好 [qq:%2]").arg(i + 2).arg(i + 1), false, i);
        // The last tile of the first page, with replies of its own under it.
        if (i == 1)
          for (const char* reply : {"同意楼上", "我也这么觉得"})
            fixture->comments->add(post, floor["id"].get<qint64>(), fixture->mia, QString::fromUtf8(reply));
      }
    }
    QSslConfiguration::setDefaultConfiguration(TestCa::instance().clientConfiguration());
    AppRoot::setState(fixture->state.get());
  }

  void cleanup() {
    AppRoot::setState(nullptr);
    reading.reset();
    fixture.reset();
    Theme::instance()->setDark(false);
    // Stickers still loading when their view went are released when their answer comes.
    QTRY_COMPARE_WITH_TIMEOUT(sticker_images::responsesAlive(), 0, 30000);
  }

  void loads_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1280, 820);
    QTest::newRow("narrow") << QSize(680, 800);
  }
  void loads() {
    QFETCH(QSize, size);
    auto smoke = openArticle(kShort, size);
    QVERIFY(scrollTo(*smoke, "comments.list"));
    auto* comments = search<CommentsPaneState>(smoke->root(), QString());
    QVERIFY(comments);
    QTRY_COMPARE_WITH_TIMEOUT(comments->model()->count(), 8, 20000);
    QCOMPARE(comments->model()->tile(0)["id"].toLongLong(), pinned);  // pinned first
    QVERIFY(waitFor(*smoke, "comment.viewAll." + QByteArray::number(pinned)));
    for (const bool dark : {false, true}) {
      await(fixture->state->setDark(dark));
      QVERIFY(smoke->settle());
      drain(*smoke);
      smoke->screenshot(QStringLiteral("comments-%1-%2").arg(dark ? "dark" : "light").arg(size.width()));
    }
    QVERIFY(scrollTo(*smoke, "comment.viewAll." + QByteArray::number(pinned)));
    QVERIFY(click(*smoke, waitFor(*smoke, "comment.viewAll." + QByteArray::number(pinned))));
    QQuickItem* close = waitFor(*smoke, "discussion.close");
    QVERIFY(close);
    // The heading's own close icon, named by its tooltip.
    QCOMPARE(close->property("iconName").toString(), QStringLiteral("close"));
    QCOMPARE(close->property("tip").toString(), QStringLiteral("关闭讨论"));
    QTRY_VERIFY(opaque(close));
    QVERIFY(smoke->settle());
    drain(*smoke);
    // Its scroll bar shows whenever the discussion is longer than the dialog, and the keys scroll
    // the dialog, not the article beneath.
    QQuickItem* bar = waitFor(*smoke, "discussion.scrollBar");
    QVERIFY(bar);
    QQuickItem* scroller = bar->parentItem();
    const bool scrolls = scroller->property("contentHeight").toDouble() > scroller->height() + 1;
    QCOMPARE(bar->isVisible(), scrolls);
    if (scrolls) {
      QVERIFY(bar->width() >= 7);
      smoke->window()->requestActivate();
      QVERIFY(QTest::qWaitForWindowActive(smoke->window()));
      QTest::keyClick(smoke->window(), Qt::Key_PageDown);
      QTRY_VERIFY(scroller->property("contentY").toDouble() > 0);
    }
    smoke->screenshot(QStringLiteral("discussion-dark-%1").arg(size.width()));
    QVERIFY(click(*smoke, waitFor(*smoke, "discussion.close")));
    QVERIFY(smoke->settle());
  }

  // Below a long article, the tiles are made only once the reader scrolls down to them.
  void tilesBuiltNearTheWindow() {
    auto smoke = openArticle(kLong, QSize(680, 800));
    auto* list = waitFor(*smoke, "comments.list");
    QVERIFY(list);
    auto* comments = search<CommentsPaneState>(smoke->root(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(comments->model()->count(), 8, 20000);
    QQuickItem* article = waitFor(*smoke, "article.content");
    QTRY_VERIFY_WITH_TIMEOUT(!article->property("loading").toBool(), 20000);
    // Far below the first screen once the article has its length.
    QTRY_COMPARE_WITH_TIMEOUT(list->property("builtCount").toInt(), 0, 20000);
    // Scrolled to again while no tile is there: the article's rows above, measured as they are
    // built, may still move the list, and a reader follows it.
    const auto built = [list] { return list->property("builtCount").toInt() > 0; };
    for (int tries = 0; tries < 3 && !built(); ++tries) {
      QVERIFY(scrollTo(*smoke, "comments.list"));
      if (QTest::qWaitFor(built, 3000)) break;
    }
    QVERIFY(built());
    QVERIFY(list->property("builtCount").toInt() <= 8);
    QVERIFY(smoke->settle());
  }

  void writeWithStickerAndPicture() {
    auto smoke = openArticle(kShort);
    auto* comments = search<CommentsPaneState>(smoke->root(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(comments->model()->count(), 8, 20000);
    QVERIFY(click(*smoke, scrollTo(*smoke, "comments.write")));
    QQuickItem* field = waitFor(*smoke, "composer.field");
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    typeText(*smoke, "nice");
    auto* composer =
        search<CommentComposerState>(smoke->window()->contentItem(), QStringLiteral("composer.state"));
    QVERIFY(composer);
    QTRY_COMPARE(composer->text(), QStringLiteral("nice"));
    QVERIFY(click(*smoke, waitFor(*smoke, "composer.stickers")));
    QVERIFY(click(*smoke, waitFor(*smoke, "composer.sticker.5")));
    QTRY_COMPARE(composer->text(), QStringLiteral("nice[harbek_1:5]"));
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return picture(); };
    QVERIFY(click(*smoke, waitFor(*smoke, "composer.paste")));
    QTRY_VERIFY_WITH_TIMEOUT(composer->previewOpen() && !composer->busy(), 20000);
    QCOMPARE(composer->error(), QString());
    QCOMPARE(fixture->comments->uploads.size(), 1);
    QVERIFY(smoke->settle());
    drain(*smoke);
    smoke->screenshot(QStringLiteral("composer"));
    QVERIFY(click(*smoke, waitFor(*smoke, "composer.publish")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture->requests("comment/create"), 1, 20000);
    // The newest comment comes after the pinned one, built in the list.
    QTRY_VERIFY_WITH_TIMEOUT(
        comments->model()->count() == 8 && comments->model()->tile(1)["body"].toString().contains("nice"),
        20000);
    // The composer is closed and gone from the screen before the list is used: its modal overlay
    // takes the clicks while it fades out.
    auto* composerDialog = search<QObject>(smoke->root(), QStringLiteral("comments.composer"));
    QVERIFY(composerDialog);
    QTRY_VERIFY(!composerDialog->property("visible").toBool());
    const QVariantMap mine = comments->model()->tile(1);
    const QString body = mine["body"].toString();
    QVERIFY2(body.contains("lyrano-site-sticker") && body.contains("评论图片"), qPrintable(body));
    const QByteArray id = QByteArray::number(mine["id"].toLongLong());
    QVERIFY(scrollTo(*smoke, "comment.like." + id));
    QVERIFY(smoke->settle());
    drain(*smoke);
    smoke->screenshot(QStringLiteral("comments-written"));

    // Liked from the list, and answered.
    QVERIFY(click(*smoke, waitFor(*smoke, "comment.like." + id)));
    QTRY_VERIFY_WITH_TIMEOUT(comments->model()->tile(1)["liked"].toBool(), 20000);
    QCOMPARE(comments->model()->tile(1)["votes"].toLongLong(), 1);
    QVERIFY(click(*smoke, scrollTo(*smoke, "comment.reply." + id)));
    field = waitFor(*smoke, "composer.field");
    QTRY_VERIFY(field && field->hasActiveFocus());
    typeText(*smoke, "thanks");
    QTRY_COMPARE(composer->text(), QStringLiteral("thanks"));
    QVERIFY(click(*smoke, waitFor(*smoke, "composer.publish")));
    QTRY_VERIFY_WITH_TIMEOUT(comments->model()->tile(1)["replies"].toList().size() == 1, 20000);
    QCOMPARE(fixture->site.site->requestsTo("/api/v1/comment/create").last().json()["parent_id"],
             Json(mine["id"].toLongLong()));
    QVERIFY(smoke->settle());
  }

  // Published from the second page, the new comment is shown where it goes, on the first page
  // after the pinned one, and scrolled into the window.
  void publishedCommentComesIntoView() {
    auto smoke = openArticle(kShort);
    auto* comments = search<CommentsPaneState>(smoke->root(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(comments->model()->count(), 8, 20000);
    comments->openPage(2);
    QTRY_VERIFY_WITH_TIMEOUT(
        comments->page() == 2 && comments->model()->count() >= 1 && !comments->pane()->loading(), 20000);
    QVERIFY(click(*smoke, scrollTo(*smoke, "comments.write")));
    QQuickItem* field = waitFor(*smoke, "composer.field");
    QTRY_VERIFY(field && field->hasActiveFocus());
    typeText(*smoke, "new one");
    QVERIFY(click(*smoke, waitFor(*smoke, "composer.publish")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture->requests("comment/create"), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(comments->page() == 1 && comments->model()->count() == 8 &&
                                 comments->model()->tile(1)["body"].toString().contains("new one"),
                             20000);
    const QByteArray id = QByteArray::number(comments->model()->tile(1)["id"].toLongLong());
    auto* body = search<QQuickItem>(smoke->window()->contentItem(), QStringLiteral("article.body"));
    const auto inView = [&] {
      QQuickItem* like = search<QQuickItem>(smoke->window()->contentItem(), "comment.like." + id);
      if (!like) return false;
      const QRectF box = like->mapRectToItem(body, QRectF(0, 0, like->width(), like->height()));
      return box.top() >= 0 && box.bottom() <= body->height();
    };
    QTRY_VERIFY_WITH_TIMEOUT(inView(), 20000);
    QVERIFY(smoke->settle());
    drain(*smoke);
    QVERIFY(inView());
    smoke->screenshot(QStringLiteral("comments-published"));
  }

  // A like reloads the page of comments, and the list stays where the reader had it: the tile
  // liked stands where it stood, in the middle of the list and with the article scrolled to its
  // very end below the last tile.
  void likeKeepsThePlace_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("middle") << 2 << false;
    QTest::newRow("last, at the end") << 7 << true;
  }
  void likeKeepsThePlace() {
    QFETCH(int, row);
    QFETCH(bool, atEnd);
    auto smoke = openArticle(kShort);
    auto* comments = search<CommentsPaneState>(smoke->root(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(comments->model()->count(), 8, 20000);
    const QByteArray id = QByteArray::number(comments->model()->tile(row)["id"].toLongLong());
    auto* body = search<QQuickItem>(smoke->window()->contentItem(), QStringLiteral("article.body"));
    const auto bringIn = [&]() -> QQuickItem* {
      if (!atEnd) return scrollTo(*smoke, "comment.like." + id);
      // The last tile is built once the end of the article comes near.
      for (int pass = 0; pass < 3; ++pass) {
        body->setProperty("contentY",
                          std::max(0.0, body->property("contentHeight").toDouble() - body->height()));
        smoke->settle();
      }
      return waitFor(*smoke, "comment.like." + id);
    };
    QVERIFY(bringIn());
    QVERIFY(smoke->settle());
    drain(*smoke);
    // Once the pictures have their sizes, the tile is brought into the window again.
    QQuickItem* like = bringIn();
    QVERIFY(like);
    QVERIFY(smoke->settle());
    const double offset = body->property("contentY").toDouble();
    if (atEnd) QCOMPARE(offset, body->property("contentHeight").toDouble() - body->height());
    const double before = like->mapToScene(QPointF()).y();
    QVERIFY(before > 0 && before < smoke->window()->height());
    const bool was = comments->model()->tile(row)["liked"].toBool();
    QVERIFY(click(*smoke, like));
    QTRY_VERIFY_WITH_TIMEOUT(fixture->requests("comment/vote") + fixture->requests("comment/unvote") == 1,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(comments->model()->tile(row)["liked"].toBool() != was, 20000);
    QVERIFY(smoke->settle());
    drain(*smoke);
    QCOMPARE(body->property("contentY").toDouble(), offset);
    QCOMPARE(waitFor(*smoke, "comment.like." + id)->mapToScene(QPointF()).y(), before);
  }

  // A like inside the discussion of the last tile, with the article at its very end: the list
  // reloads as the dialog closes, and stays where the reader had it.
  void likeInTheDiscussionKeepsThePlace() {
    auto smoke = openArticle(kShort);
    auto* comments = search<CommentsPaneState>(smoke->root(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(comments->model()->count(), 8, 20000);
    const QVariantMap last = comments->model()->tile(7);
    const QByteArray id = QByteArray::number(last["id"].toLongLong());
    const QByteArray reply = QByteArray::number(last["replies"].toList().value(0).toMap()["id"].toLongLong());
    auto* body = search<QQuickItem>(smoke->window()->contentItem(), QStringLiteral("article.body"));
    const auto toTheEnd = [&] {
      for (int pass = 0; pass < 3; ++pass) {
        body->setProperty("contentY",
                          std::max(0.0, body->property("contentHeight").toDouble() - body->height()));
        smoke->settle();
      }
    };
    toTheEnd();
    drain(*smoke);
    toTheEnd();
    QQuickItem* like = waitFor(*smoke, "comment.like." + id);
    QVERIFY(like);
    const double offset = body->property("contentY").toDouble();
    const double before = like->mapToScene(QPointF()).y();
    const int reads = fixture->requests("comment/list");
    QVERIFY(click(*smoke, waitFor(*smoke, "comment.viewAll." + id)));
    QQuickItem* close = waitFor(*smoke, "discussion.close");
    QVERIFY(close);
    // The reply's heart in the dialog, not the one in the list beneath it.
    const auto inDialog = [&]() -> QQuickItem* {
      for (QQuickItem* p = close; p; p = p->parentItem())
        if (auto* found = search<QQuickItem>(p, "comment.like." + reply)) return found;
      return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(inDialog(), 20000);
    QTRY_VERIFY(opaque(close));
    QVERIFY(click(*smoke, inDialog()));
    QTRY_COMPARE_WITH_TIMEOUT(fixture->requests("comment/vote"), 1, 20000);
    QVERIFY(click(*smoke, waitFor(*smoke, "discussion.close")));
    QTRY_VERIFY_WITH_TIMEOUT(fixture->requests("comment/list") > reads + 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        comments->model()->tile(7)["replies"].toList().value(0).toMap()["liked"].toBool(), 20000);
    QVERIFY(smoke->settle());
    drain(*smoke);
    QCOMPARE(body->property("contentY").toDouble(), offset);
    QCOMPARE(waitFor(*smoke, "comment.like." + id)->mapToScene(QPointF()).y(), before);
  }

  // The field's own menu pastes through the composer: the clipboard's text when it holds no picture.
  void contextMenuPastes() {
    auto smoke = openArticle(kShort);
    QVERIFY(click(*smoke, scrollTo(*smoke, "comments.write")));
    QQuickItem* field = waitFor(*smoke, "composer.field");
    QTRY_VERIFY(field && field->hasActiveFocus());
    auto* composer =
        search<CommentComposerState>(smoke->window()->contentItem(), QStringLiteral("composer.state"));
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    composer->clipboardText = [] { return QStringLiteral("来自剪贴板"); };
    QTest::qWait(260);
    const QPoint inside = field->mapToScene(QPointF(40, 30)).toPoint();
    QTest::mouseClick(smoke->window(), Qt::RightButton, Qt::NoModifier, inside);
    QQuickItem* entry = waitFor(*smoke, "textContextMenu.2");
    QVERIFY(entry);
    QCOMPARE(entry->property("contentItem").value<QQuickItem*>()->property("text").toString(),
             QStringLiteral("粘贴图片或文字"));
    QVERIFY(click(*smoke, entry));
    QTRY_COMPARE(composer->text(), QStringLiteral("来自剪贴板"));
    QVERIFY(smoke->settle());
  }
};

QTEST_MAIN(CommentsSmokeTest)
#include "tst_comments_smoke.moc"
