// The reader's keys over a view that keeps growing below: End goes to the end and stays there
// while the content grows (or shrinks) after the key (an article's comments are measured as they are built),
// until something else moves the view or another key is pressed.
#include <QQuickItem>
#include <QtTest>

#include "ui_smoke_helper.h"

namespace {

const QByteArray growingView = R"(
import QtQuick
import Lyrano.App

Item {
    id: root
    width: 400
    height: 300
    property real grown: 2000
    readonly property alias view: flick
    KeyScroller {}
    Flickable {
        id: flick
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: root.grown
        Rectangle { width: 400; height: root.grown; color: "steelblue" }
    }
}
)";

double contentY(QQuickItem* view) { return view->property("contentY").toDouble(); }

}  // namespace

class KeyScrollerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void endKeepsToTheGrowingEnd() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(400, 300));
    QVERIFY(smoke.loadInline(growingView));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QQuickItem* view = smoke.root()->property("view").value<QQuickItem*>();
    const auto grow = [&](double height) { smoke.root()->setProperty("grown", height); };

    QTest::keyClick(smoke.window(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(contentY(view), 1700.0);
    grow(3000);
    QCOMPARE(contentY(view), 2700.0);
    // Content measured again may first shrink, the view taken back to its new end, then grow.
    grow(2600);
    QCOMPARE(contentY(view), 2300.0);
    grow(3500);
    QCOMPARE(contentY(view), 3200.0);

    // Moved by the wheel or a drag: the view stays where it was put.
    view->setProperty("contentY", 1000.0);
    grow(4000);
    QCOMPARE(contentY(view), 1000.0);

    // Another key after End ends the keeping too.
    QTest::keyClick(smoke.window(), Qt::Key_End);
    QCOMPARE(contentY(view), 3700.0);
    QTest::keyClick(smoke.window(), Qt::Key_Up);
    QCOMPARE(contentY(view), 3652.0);
    grow(4500);
    QCOMPARE(contentY(view), 3652.0);

    // Home goes to the start whatever grows below.
    QTest::keyClick(smoke.window(), Qt::Key_Home);
    grow(5000);
    QCOMPARE(contentY(view), 0.0);
  }
};

QTEST_MAIN(KeyScrollerTest)
#include "tst_key_scroller.moc"
