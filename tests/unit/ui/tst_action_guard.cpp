// The one guard of the actions QML calls: a synchronous action, a step nobody awaits and a
// detached step without a page of its own each end with the failure recorded (under the page's
// label) and its Chinese text shown, and nothing escapes.
#include <qcoro/qcorotimer.h>

#include <QtTest>
#include <stdexcept>

#include "base/failure.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/diagnostics/zone.h"
#include "fake_host.h"
#include "ui/page_feedback.h"

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

int records(const QString& label) {
  int count = 0;
  for (const DiagnosticEntry& entry : error_diagnostics::appDiagnostics().log())
    count += entry.source == label;
  return count;
}

// The newest record's label, once one with `label` arrived.
bool recorded(const QString& label) {
  const auto& log = error_diagnostics::appDiagnostics().log();
  return !log.isEmpty() && log.front().source == label;
}

QCoro::Task<> failingLater(std::exception_ptr error) {
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  std::rethrow_exception(error);
}

}  // namespace

class ActionGuardTest : public QObject {
  Q_OBJECT
  test::FakeHost keychain;
  QStringList shown;

  shared::Feedback page(const QString& label) {
    shared::Feedback said = shared::Feedback::at(nullptr, label);
    said.message = [this](QString text) { shown.append(text); };
    return said;
  }

 private Q_SLOTS:
  void init() { shown.clear(); }

  void guardShowsAndRecords_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("store") << std::make_exception_ptr(
                                  ApiFailure(500, QStringLiteral("模板库读写失败：磁盘空间不足")))
                           << QStringLiteral("模板库读写失败：磁盘空间不足");
    QTest::newRow("refusal") << std::make_exception_ptr(
                                    FormatError(QStringLiteral("网页结构过于复杂，无法解析")))
                             << QStringLiteral("网页结构过于复杂，无法解析");
    QTest::newRow("library") << std::make_exception_ptr(std::out_of_range("vector::_M_range_check"))
                             << QStringLiteral(
                                    "操作未能完成，请重试；如果问题持续，可在设置中复制诊断信息。");
  }
  void guardShowsAndRecords() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);
    const shared::Feedback said = page(QStringLiteral("dynamic-templates"));
    QVERIFY(!said.guard([&] { std::rethrow_exception(error); }));
    QCOMPARE(shown, QStringList{text});
    QTRY_VERIFY(recorded(QStringLiteral("dynamic-templates")));
    // A value for QML: the fallback when the action failed, its answer otherwise.
    QCOMPARE(said.guard<int>([&]() -> int { std::rethrow_exception(error); }, -1), -1);
    QCOMPARE(said.guard<int>([] { return 7; }, -1), 7);
    QVERIFY(said.guard([] {}));
  }

  void launchShowsWhatEscapesLater() {
    const shared::Feedback said = page(QStringLiteral("comments"));
    said.launch(failingLater(std::make_exception_ptr(ApiFailure(403, QStringLiteral("没有权限")))));
    QVERIFY(shown.isEmpty());  // not yet: the step has not run on
    QTRY_COMPARE(shown, QStringList{QStringLiteral("没有权限")});
    QTRY_VERIFY(recorded(QStringLiteral("comments")));
  }

  // A detached step whose starter named no page: recorded as "zone", shown by the fallback.
  void detachedStepReachesTheFallback() {
    zone::setFallback([this](const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const ApiFailure& failure) {
        shown.append(failure.message());
      }
    });
    zone::detach(failingLater(std::make_exception_ptr(ApiFailure(500, QStringLiteral("服务暂时不可用")))));
    QTRY_COMPARE(shown, QStringList{QStringLiteral("服务暂时不可用")});
    QTRY_COMPARE(records(QStringLiteral("zone")), 1);
    // Without a fallback (tests, the self-check) it is only recorded.
    zone::setFallback({});
    zone::detach(failingLater(std::make_exception_ptr(ApiFailure(500, QStringLiteral("另一次")))));
    QTRY_COMPARE(records(QStringLiteral("zone")), 2);
    QCOMPARE(shown.size(), 1);
  }
};

QTEST_GUILESS_MAIN(ActionGuardTest)
#include "tst_action_guard.moc"
