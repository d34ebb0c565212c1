// The shared post grid over a long list, scrolled as a user would (each step from the event loop,
// each screen's covers decoded before the next): it keeps only the cards near the window, and
// every card it lets go is destroyed with its pictures, during the scroll and when the view closes.
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

#include "base/json.h"
#include "ui/images/cached_image.h"
#include "ui/images/image_cache.h"
#include "ui/post_records.h"
#include "ui/record_list_model.h"
#include "ui_smoke_helper.h"

namespace {

Json postOf(qint64 id) {
  return Json{
      {"id", id},
      {"title", "作品 " + std::to_string(id)},
      {"thumb", "https://site.example/thumbs/" + std::to_string(id) + ".png"},
      {"user", Json{{"id", id % 7 + 1}, {"nickname", "作者"}, {"avatar", "https://site.example/a.png"}}},
      {"categories", Json::array({Json{{"id", 1}, {"name", "分类"}}})},
      {"view_count", id}};
}

void collectPictures(QQuickItem* item, QList<CachedImage*>& out) {
  if (auto* image = qobject_cast<CachedImage*>(item)) out.append(image);
  const auto children = item->childItems();
  for (QQuickItem* child : children) collectPictures(child, out);
}

// Runs `step` from the event loop, once a turn, until it returns false.
void onEventLoop(const std::function<bool()>& step) {
  QEventLoop loop;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
    if (!step()) loop.quit();
  });
  turn.start();
  loop.exec();
}

}  // namespace

class PostGridTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    const QByteArray png = gradientPng(320, 200, QColor(0x8A6ADB), QColor(0xE797B7));
    ImageCache::shared().clear();
    ImageCache::shared().setFetcher([png](QString, QMap<QByteArray, QByteArray>) -> QCoro::Task<QByteArray> {
      QByteArray bytes = png;
      co_return bytes;
    });
  }
  void cleanup() { ImageCache::shared().clear(); }

  void releasedCardsAreDestroyed() {
    RecordListModel model(post_records::postRoles());
    Json posts = Json::array();
    for (qint64 id = 1; id <= 400; ++id) posts.push_back(postOf(id));
    model.update(posts);

    // Every picture seen in the tree, until it is destroyed.
    QSet<QObject*> alive;
    int seen = 0;
    int mostInTree = 0;
    int mostAlive = 0;
    {
      UiSmoke smoke;
      QVERIFY(smoke.loadInline("import QtQuick\nimport Lyrano.App\nPostGrid { width: 1280; height: 820 }",
                               {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}));
      auto* grid = smoke.root()->property("view").value<QQuickItem*>();
      QVERIFY(grid);
      const auto look = [&] {
        QList<CachedImage*> pictures;
        collectPictures(grid, pictures);
        for (CachedImage* picture : pictures) {
          if (alive.contains(picture)) continue;
          alive.insert(picture);
          ++seen;
          connect(picture, &QObject::destroyed, this, [&alive](QObject* gone) { alive.remove(gone); });
        }
        mostInTree = std::max(mostInTree, int(pictures.size()));
        mostAlive = std::max(mostAlive, int(alive.size()));
        return std::any_of(pictures.begin(), pictures.end(),
                           [](CachedImage* p) { return p->status() == CachedImage::Loading; });
      };
      const double height = grid->property("contentHeight").toDouble();
      QVERIFY(height > 20 * 820);
      double y = 0;
      onEventLoop([&] {
        if (look()) return true;  // this screen's covers first
        if (y >= height) return false;
        grid->setProperty("contentY", y);
        y += 700;
        return true;
      });
      QVERIFY(smoke.settle());
      // Far more cards passed by than are kept: the grid made new ones as it went.
      QVERIFY2(seen > 3 * mostInTree,
               qPrintable(QStringLiteral("%1 seen, %2 at most in the tree").arg(seen).arg(mostInTree)));
      // What the grid let go is gone, not merely out of the tree (a card kept alive elsewhere, or
      // one whose picture holds it, would pile up here).
      QVERIFY2(mostAlive <= 2 * mostInTree,
               qPrintable(QStringLiteral("%1 pictures alive at once, %2 at most in the tree")
                              .arg(mostAlive)
                              .arg(mostInTree)));
    }
    onEventLoop([] { return false; });
    QCOMPARE(alive.size(), 0);
  }
};

QTEST_MAIN(PostGridTest)
#include "tst_post_grid.moc"
