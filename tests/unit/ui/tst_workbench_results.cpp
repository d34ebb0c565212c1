// The lines of the workbench's results panel: a note longer than a person reads at a glance is cut
// (by characters, by lines, never inside a surrogate pair) with its whole text kept beside it.
#include <QtTest>

#include "ui/workbench/workbench_results_model.h"

namespace {

QString role(const WorkbenchResultsModel& model, int row, const char* name) {
  const int key = model.roleNames().key(name);
  return model.data(model.index(row), key).toString();
}

}  // namespace

class WorkbenchResultsTest : public QObject {
  Q_OBJECT
 private slots:
  void longNotesAreCut() {
    const QString huge(200000, u'字');
    QString manyLines;
    for (int i = 0; i < 100; ++i) manyLines += QStringLiteral("第%1行\n").arg(i);
    const QString pair =
        QString(WorkbenchResultsModel::noteChars - 3, u'a') + QStringLiteral("😀tail") + QString(2000, u'b');
    WorkbenchResultsModel model;
    model.show({QStringLiteral("短说明"), huge, manyLines, pair}, Json::array(), {}, Json::array(),
               QStringLiteral("https://site.example"));
    QCOMPARE(model.rowCount(), 4);

    QCOMPARE(role(model, 0, "line"), QStringLiteral("• 短说明"));
    QCOMPARE(role(model, 0, "whole"), QString());

    QCOMPARE(role(model, 1, "line"),
             (QStringLiteral("• ") + huge).left(WorkbenchResultsModel::noteChars) + u'…');
    QCOMPARE(role(model, 1, "whole"), QStringLiteral("• ") + huge);

    const QString lines = role(model, 2, "line");
    QCOMPARE(lines.count(u'\n'), WorkbenchResultsModel::noteLines - 1);
    QVERIFY(lines.endsWith(QStringLiteral("第29行…")));
    QCOMPARE(role(model, 2, "whole"), QStringLiteral("• ") + manyLines);

    // "• " and the a's end one unit before the limit: the emoji would be split, so it is left out.
    QCOMPARE(role(model, 3, "line"),
             QStringLiteral("• ") + QString(WorkbenchResultsModel::noteChars - 3, u'a') + u'…');
  }
};

QTEST_GUILESS_MAIN(WorkbenchResultsTest)
#include "tst_workbench_results.moc"
