/*
 * Runs the recognition state against a fake fetch and a fake decoder and checks when it reports a
 * result and when it is busy. The fetch answers or throws at once, while the decoder waits on a
 * completion the test finishes, which leaves a gap for a second request or for deleting the view.
 * Each test builds its state with make() after init() has prepared a fresh window, view and
 * completion.
 */
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "base/completion.h"
#include "base/failure.h"
#include "ui/qr_image_actions.h"

// One recognition at a time, bytes before the address, and the outcome only while the view lives.
class QrImageActionsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QQuickWindow> window;
  // Clears itself when the item is deleted, whether by a test or along with the window.
  QPointer<QQuickItem> view;
  std::shared_ptr<Completion> decoding;
  std::optional<QString> decoded;
  QStringList fetched;
  bool decodeFails = false;

  std::unique_ptr<QrImageActionsState> make() {
    auto state = std::make_unique<QrImageActionsState>();
    state->setView(view);
    state->setSteps(
        [this](QString address) -> QCoro::Task<QByteArray> {
          fetched << address;
          // The address picks the outcome: one containing "broken" fails before the decoder is
          // reached.
          if (address.contains(QStringLiteral("broken")))
            throw FormatError(QStringLiteral("图片无法加载或超过10MB"));
          co_return QByteArray("fetched");
        },
        [this](QByteArray) -> QCoro::Task<std::optional<QString>> {
          co_await wait(decoding);
          // Checked after the wait, so the failure arrives while the state is already busy.
          if (decodeFails) throw FormatError(QStringLiteral("无法读取图片"));
          co_return decoded;
        });
    return state;
  }

 private Q_SLOTS:
  void init() {
    window = std::make_unique<QQuickWindow>();
    // The window's content item owns the view, so resetting the window in cleanup() deletes it
    // too.
    view = new QQuickItem(window->contentItem());
    decoding = std::make_shared<Completion>();
    decoded.reset();
    fetched.clear();
    decodeFails = false;
  }
  void cleanup() {
    // Still pending when a test returned early or never decoded; finishing it lets a suspended
    // decoder run out before the window goes.
    if (!decoding->done()) decoding->finish();
    window.reset();
  }

  void foundText() {
    auto state = make();
    QSignalSpy found(state.get(), &QrImageActionsState::found);
    decoded = QStringLiteral("https://example.com/x");
    state->recognize(QStringLiteral("https://img.test/a.png"), QByteArray("given"));
    QVERIFY(state->busy());
    state->recognize(QString(), QByteArray("again"));  // ignored while busy
    decoding->finish();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0][0].toString(), QStringLiteral("https://example.com/x"));
    QVERIFY(found[0][1].toBool());
    QVERIFY(fetched.isEmpty());  // the bytes won over the address
    QVERIFY(state->busy());      // until the result dialog closes
    state->resultClosed();
    // Polled, because busy may clear only after the event loop has run.
    QTRY_VERIFY(!state->busy());
  }

  void openable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("openable");
    QTest::newRow("plain text") << QStringLiteral("加群请备注") << false;
    QTest::newRow("https") << QStringLiteral("https://example.com/") << true;
    QTest::newRow("magnet") << QStringLiteral("magnet:?xt=urn:btih:abc") << true;
    // The scheme alone does not decide: an https address with a name before the host is refused.
    QTest::newRow("user info") << QStringLiteral("https://me@example.com/") << false;
  }
  void openable() {
    QFETCH(QString, text);
    QFETCH(bool, openable);
    QCOMPARE(QrImageActionsState::openable(text), openable);
  }

  void nothingFoundOrFailed_data() {
    QTest::addColumn<QString>("src");
    QTest::addColumn<bool>("decodeFails");
    QTest::newRow("no code") << QStringLiteral("https://img.test/a.png") << false;
    QTest::newRow("fetch fails") << QStringLiteral("https://img.test/broken.png") << false;
    QTest::newRow("decoder fails") << QStringLiteral("https://img.test/a.png") << true;
    QTest::newRow("no bytes, no address") << QString() << false;
  }
  void nothingFoundOrFailed() {
    QFETCH(QString, src);
    QFETCH(bool, decodeFails);
    // The fetched column hides the member of the same name, so the decoder sees the flag only
    // through this assignment.
    this->decodeFails = decodeFails;
    auto state = make();
    QSignalSpy found(state.get(), &QrImageActionsState::found);
    state->recognize(src, QByteArray());
    // In the rows that never reach the decoder nobody is waiting, and this changes nothing.
    decoding->finish();
    QCOMPARE(found.size(), 0);
    QVERIFY(!state->busy());
  }

  void viewGoneDropsResult() {
    auto state = make();
    QSignalSpy found(state.get(), &QrImageActionsState::found);
    decoded = QStringLiteral("text");
    state->recognize(QStringLiteral("https://img.test/a.png"), QByteArray());
    // Deleted while the decoder is suspended, so the text it then returns has no view left to be
    // reported for.
    delete view;
    decoding->finish();
    QCOMPARE(found.size(), 0);
  }
};

// The window needs a GUI application, which the guiless main would not create.
QTEST_MAIN(QrImageActionsTest)
#include "tst_qr_image_actions.moc"
