// The diagnostics dialog's controller: it waits for the store's load, follows the live report,
// copies it as it reads at the press, and clears it only after a confirmation.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "base/completion.h"
#include "base/failure.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/net/host_link.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_host.h"
#include "pages/settings/diagnostics_dialog_state.h"
#include "test_await.h"

using test::await;

namespace {

// Tests the diagnostics dialog's controller on top of a DiagnosticStore whose storage is a
// FakeHost vault, where this key holds the log. Each test creates the host first, then the store,
// then the dialog, so that destruction runs the other way round. Entries come from the vault
// through prepare() or from record(), and the checks compare the dialog's report, the clipboard
// and the store's log after copy() and clear().
const QString key = QStringLiteral("lyrano.diagnostics.v1");

// Builds the exception pointer directly, so record() gets a failure without a throw and catch in
// each test.
std::exception_ptr failure() { return std::make_exception_ptr(ApiFailure(500, QStringLiteral("boom"))); }

}  // namespace

class DiagnosticsDialogTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void opensAfterTheLoadWithTheStoredEntries() {
    test::FakeHost keychain;
    // The vault is filled before the store exists, so the entry can reach the report only through
    // the load that prepare() waits for.
    keychain.vault.insert(
        key,
        QStringLiteral(
            R"([{"time":"2026-12-01T08:00:00.000Z","source":"platform-init","type":"ChannelError","frames":""}])"));
    DiagnosticStore store;
    DiagnosticsDialogState dialog(store);
    QVERIFY(!dialog.loaded());
    await(dialog.prepare());
    QVERIFY(dialog.loaded());
    QVERIFY2(dialog.report().contains(QStringLiteral("platform-init")), qPrintable(dialog.report()));
    QVERIFY(dialog.reportHtml().contains(QStringLiteral("platform-init")));
  }

  void copyTakesTheLiveReport() {
    test::FakeHost keychain;
    DiagnosticStore store;
    DiagnosticsDialogState dialog(store);
    await(dialog.prepare());
    QStringList messages;
    dialog.feedback().message = [&](QString text) { messages << text; };
    int redraws = 0;
    connect(&dialog, &DiagnosticsDialogState::changed, this, [&] { ++redraws; });

    // Recorded while the dialog is open: in the report at once, and in what is copied.
    await(store.record(failure(), QString(), QStringLiteral("action")));
    QVERIFY(redraws > 0);
    QVERIFY(dialog.report().contains(QStringLiteral("action")));
    dialog.copy();
    // Compared with the store's report at this moment, so a text kept from prepare(), before the
    // record, would fail.
    QCOMPARE(QGuiApplication::clipboard()->text(), store.report());
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("action")));
    QCOMPARE(messages, QStringList{QStringLiteral("诊断已复制")});
  }

  void clearOnlyAfterConfirmation() {
    test::FakeHost keychain;
    DiagnosticStore store;
    DiagnosticsDialogState dialog(store);
    await(dialog.prepare());
    await(store.record(failure(), QString(), QStringLiteral("action")));
    // The report of an untouched store serves as the expected text after clearing, which keeps its
    // wording out of this test.
    const QString empty = [] {
      DiagnosticStore none;
      return none.report();
    }();
    // The callback holds this by reference, so the same dialog is refused first and confirmed
    // later.
    bool answer = false;
    QStringList asked;
    dialog.feedback().confirm = [&](QString title, QString body, QString action) -> QCoro::Task<bool> {
      asked = {title, body, action};
      co_return answer;
    };

    await(dialog.clear());
    QCOMPARE(asked, (QStringList{QStringLiteral("清空本机异常记录？"),
                                 QStringLiteral("只清除诊断记录，不影响账号、投稿草稿或阅读数据。"),
                                 QStringLiteral("清空")}));
    QCOMPARE(store.log().size(), 1);
    // A refusal must leave the stored copy as well as the log in memory.
    QVERIFY(keychain.vault.contains(key));

    answer = true;
    await(dialog.clear());
    QVERIFY(store.log().isEmpty());
    QCOMPARE(dialog.report(), empty);
  }

  // A dialog closed while its question is open leaves the log alone, whatever the late answer.
  void closedWhileAskingKeepsTheLog() {
    test::FakeHost keychain;
    DiagnosticStore store;
    await(store.record(failure(), QString(), QStringLiteral("action")));
    auto dialog = std::make_unique<DiagnosticsDialogState>(store);
    auto answered = std::make_shared<Completion>();
    dialog->feedback().confirm = [answered](QString, QString, QString) -> QCoro::Task<bool> {
      co_await wait(answered);
      co_return true;
    };
    auto running = dialog->clear();
    // clear() is suspended in the question here; the late yes must find the dialog gone and leave
    // the one entry.
    dialog.reset();
    answered->finish();
    await(std::move(running));
    QCOMPARE(store.log().size(), 1);
  }
};

// Written out because the clipboard needs a QGuiApplication, which must exist before the tests
// run. qExec returns the number of failed tests, so the exit code is zero on success.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  DiagnosticsDialogTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_diagnostics_dialog.moc"
