// A comment written in the composer with typed text, a sticker and a pasted picture shows in the
// comments pane's list.
#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QtTest>

#include "look/theme.h"
#include "core/state/app_state.h"
#include "pages/reading/comment_composer_state.h"
#include "pages/reading/comments_pane_state.h"
#include "comments_smoke.h"
#include "ui_smoke_helper.h"
#include "unit/reading/reading_helper.cpp"

using test::await;
using Json = nlohmann::ordered_json;
using namespace comments_smoke;
// Drives the composer through the window's keys and buttons, then reads the published comment back
// from the pane's model. The two state objects are looked up in the running view, which lets the
// test put in a sticker and a picture directly and wait for the asynchronous work to end. Each
// step waits for the one before it, since keys go to whatever has the focus.
class CommentWriteSmokeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void writeWithStickerAndPicture() {
    ReadingFixture fixture;
    UiSmoke smoke;
    smoke.setContextObject("fixtureState", fixture.state.get());
    QVERIFY(smoke.loadInline(pane));
    QVERIFY(click(smoke, waitFor(smoke, "comments.write")));
    QQuickItem* field = waitFor(smoke, "composer.field");
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (const char c : QByteArray("nice")) QTest::keyClick(smoke.window(), c);
    auto* composer = search<CommentComposerState>(smoke.window()->contentItem(), QStringLiteral("composer.state"));
    QVERIFY(composer);
    QTRY_COMPARE(composer->text(), QStringLiteral("nice"));
    QVERIFY(click(smoke, waitFor(smoke, "composer.stickers")));
    QVERIFY(waitFor(smoke, "composer.stickerGrid"));
    // Put in through the state, not by a click on a tile; the grid is only checked to appear.
    composer->insertSticker(5);
    // Set before the paste button is clicked, so the picture doesn't depend on the system
    // clipboard.
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return picture(); };
    QVERIFY(click(smoke, waitFor(smoke, "composer.paste")));
    // The paste runs as a coroutine, so its error is read only once the composer is no longer
    // busy.
    QTRY_VERIFY_WITH_TIMEOUT(composer->previewOpen() && !composer->busy(), 20000);
    QCOMPARE(composer->error(), QString());
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("composer"));
    QVERIFY(click(smoke, waitFor(smoke, "composer.publish")));
    auto* comments = search<CommentsPaneState>(smoke.root(), QString());
    QVERIFY(comments);
    QTRY_COMPARE_WITH_TIMEOUT(comments->model()->count(), 1, 20000);
    const QString body = comments->model()->tile(0)["body"].toString();
    QVERIFY2(body.contains("lyrano-site-sticker") && body.contains("评论图片"), qPrintable(body));
    QVERIFY2(body.contains("nice"), qPrintable(body));
    QVERIFY(smoke.settle());
    drain(smoke);
  }
};

QTEST_MAIN(CommentWriteSmokeTest)
#include "tst_comment_write_smoke.moc"
