// The comments pane on its own against the fake site: it loads without a QML warning (light and
// dark, wide and narrow), and a comment written in the composer with a sticker and a pasted
// picture shows in the list.
#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QtTest>

#include "app/theme.h"
#include "core/state/app_state.h"
#include "pages/reading/comment_composer_state.h"
#include "pages/reading/comments_pane_state.h"
#include "ui_smoke_helper.h"
#include "unit/reading/reading_helper.cpp"

using test::await;
using Json = nlohmann::ordered_json;

namespace {

template <typename T>
T* search(QObject* at, const QString& name) {
  if (!at) return nullptr;
  if (auto* hit = qobject_cast<T*>(at); hit && (name.isEmpty() || at->objectName() == name)) {
    if (auto* item = qobject_cast<QQuickItem*>(at); !item || item->isVisible()) return hit;
  }
  for (QObject* child : at->children())
    if (T* hit = search<T>(child, name)) return hit;
  if (auto* item = qobject_cast<QQuickItem*>(at)) {
    for (QQuickItem* child : item->childItems())
      if (child->parent() != at)
        if (T* hit = search<T>(child, name)) return hit;
  }
  return nullptr;
}

QQuickItem* waitFor(UiSmoke& smoke, const char* name) {
  QElapsedTimer clock;
  clock.start();
  QQuickItem* item = nullptr;
  while (!(item = search<QQuickItem>(smoke.window()->contentItem(), QString::fromLatin1(name))) &&
         clock.elapsed() < 30000)
    QTest::qWait(20);
  return item;
}

bool click(UiSmoke& smoke, QQuickItem* item) {
  if (!item) return false;
  QTest::qWait(260);  // popups fade in before they take clicks
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  return true;
}

QByteArray picture() {
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(QColor(90, 140, 220));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

const QByteArray pane = R"(
import QtQuick
import Lyrano.App
CommentsPane { appState: fixtureState; postId: 100; postAuthorId: 7 }
)";

}  // namespace

class CommentsSmokeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void loads_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << false << QSize(1280, 820);
    QTest::newRow("dark narrow") << true << QSize(680, 800);
  }
  void loads() {
    QFETCH(bool, dark);
    QFETCH(QSize, size);
    ReadingFixture fixture;
    const Json mio{{"id", 31}, {"nickname", "澪"}, {"avatar", ""}};
    const Json top = fixture.comments->add(100, 0, mio, "置顶说明 [harbek_1:3]\n第二行", true, 12);
    for (int i = 0; i < 4; ++i) fixture.comments->add(100, top["id"].get<qint64>(), fixture.noa, "回复 [paopao:2]");
    fixture.comments->add(100, 0, fixture.mia, "<b>好看</b> " + fixture.site.site->origin() + "/images/stickers/aru/3.png");
    await(fixture.state->setDark(dark));
    UiSmoke smoke(UiSmoke::OnWarning::Fail, size);
    smoke.setContextObject("fixtureState", fixture.state.get());
    QVERIFY(smoke.loadInline(pane));
    QVERIFY(waitFor(smoke, "comment.viewAll." + QByteArray::number(top["id"].get<qint64>())));
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("comments-%1-%2").arg(dark ? "dark" : "light").arg(size.width()));
    QVERIFY(click(smoke, waitFor(smoke, "comment.viewAll." + QByteArray::number(top["id"].get<qint64>()))));
    QVERIFY(waitFor(smoke, "discussion.close"));
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("discussion-%1-%2").arg(dark ? "dark" : "light").arg(size.width()));
    QVERIFY(click(smoke, waitFor(smoke, "discussion.close")));
    QVERIFY(smoke.settle());
  }

  void writeWithStickerAndPicture() {
    ReadingFixture fixture;
    UiSmoke smoke;
    smoke.setContextObject("fixtureState", fixture.state.get());
    QVERIFY(smoke.loadInline(pane));
    QVERIFY(click(smoke, waitFor(smoke, "comments.write")));
    QQuickItem* field = waitFor(smoke, "composer.field");
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClicks(smoke.window(), "nice");
    auto* composer = search<CommentComposerState>(smoke.window()->contentItem(), QStringLiteral("composer.state"));
    QVERIFY(composer);
    QTRY_COMPARE(composer->text(), QStringLiteral("nice"));
    QVERIFY(click(smoke, waitFor(smoke, "composer.stickers")));
    QVERIFY(waitFor(smoke, "composer.stickerGrid"));
    composer->insertSticker(5);
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return picture(); };
    QVERIFY(click(smoke, waitFor(smoke, "composer.paste")));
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
    QVERIFY(body.startsWith("nice"));
    QVERIFY(smoke.settle());
  }
};

QTEST_MAIN(CommentsSmokeTest)
#include "tst_comments_smoke.moc"
