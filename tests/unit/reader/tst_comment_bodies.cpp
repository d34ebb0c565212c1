// The bodies of a page of comments, rendered on the pool: held back by a gate, a page's bodies
// arrive only once it opens; a newer page drops the batch of the older one; a page asked for
// again while its batch runs keeps that batch; a failing renderer and texts past the page's bounds
// show as plain text, and nothing reaches the zone.
#include <QtTest>
#include <atomic>
#include <stdexcept>

#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/html/dom.h"
#include "core/reader/comment_bodies.h"
#include "core/reader/comment_content.h"
#include "pool_gate.h"

class CommentBodiesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    Deployment site = deployment::defaults();
    site.siteOrigin = QStringLiteral("https://site.example");
    deployment::setCurrent(site);
    zone::setFallback([this](const std::exception_ptr&) { ++escaped; });
  }
  void cleanupTestCase() { zone::setFallback({}); }

  void renderedOnThePoolAfterTheGate() {
    const QStringList texts{QStringLiteral("好[paopao:1]\nhttps://img.example/a.png"),
                            QStringLiteral("<b>粗</b>")};
    test::PoolGate gate;
    gate.close();
    CommentBodies bodies;
    QSignalSpy rendered(&bodies, &CommentBodies::rendered);
    QVERIFY(!bodies.show(texts));
    QVERIFY(bodies.rendering());
    QVERIFY(!bodies.body(texts[0]));

    gate.open();
    QTRY_VERIFY(!bodies.rendering());
    QCOMPARE(rendered.size(), 1);
    for (const QString& text : texts)
      QCOMPARE(bodies.body(text).value_or("-"), comment_content::renderCommentContent(text));
    // Shown again, the page is complete at once; a text it no longer holds is forgotten.
    QVERIFY(bodies.show({texts[1]}));
    QVERIFY(!bodies.body(texts[0]));
    QCOMPARE(rendered.size(), 1);
  }

  // A newer page supersedes the batch still running; the same page again keeps it.
  void newerPageDropsTheOlderBatch() {
    std::atomic<int> batches = 0;
    CommentBodies bodies(
        [&batches](const QStringList& texts) {
          ++batches;
          return texts;
        },
        nullptr);
    QSignalSpy rendered(&bodies, &CommentBodies::rendered);
    {
      test::PoolGate gate;
      gate.close();
      QVERIFY(!bodies.show({"旧"}));
      QVERIFY(!bodies.show({"新", "又一条"}));
      QVERIFY(!bodies.show({"又一条", "新"}));  // the batch running holds them both
      gate.open();
      QTRY_VERIFY(!bodies.rendering());
    }
    // Both batches ran, one after the other on the one thread, and only the newer one landed.
    QCOMPARE(batches.load(), 2);
    QCOMPARE(rendered.size(), 1);
    QVERIFY(!bodies.body("旧"));
    QCOMPARE(bodies.body("新").value_or("-"), QStringLiteral("新"));

    // A page whose bodies are all there ends a batch still running for an older one.
    test::PoolGate gate;
    gate.close();
    QVERIFY(!bodies.show({"别的"}));
    QVERIFY(bodies.show({"新"}));
    QVERIFY(!bodies.rendering());
    gate.open();
  }

  void failuresShowPlainText() {
    CommentBodies failing(
        [](const QStringList&) -> QStringList { throw std::runtime_error("renderer broke"); }, nullptr);
    const QString text = QStringLiteral("<b>粗</b> & 细");
    QVERIFY(!failing.show({text}));
    QTRY_VERIFY(!failing.rendering());
    QCOMPARE(failing.body(text).value_or("-"), html::escapeText(text));

    // Past the page's bytes, a text is not rendered but escaped.
    CommentBodies bounded;
    const QString large = QString(comment_content::kPageRenderBytes - 4, QLatin1Char('a'));
    QVERIFY(!bounded.show({large, text}));
    QTRY_VERIFY_WITH_TIMEOUT(!bounded.rendering(), 30000);
    QCOMPARE(bounded.body(large).value_or("-"), large);
    QCOMPARE(bounded.body(text).value_or("-"), html::escapeText(text));
    QCOMPARE(escaped, 0);
  }

 private:
  int escaped = 0;
};

QTEST_GUILESS_MAIN(CommentBodiesTest)
#include "tst_comment_bodies.moc"
