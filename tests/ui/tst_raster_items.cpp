// Items that paint themselves (pictures, the login page's backdrop) show what they painted, and
// paint again when what they show or their size changes.
#include <QQuickItem>
#include <QtTest>

#include "ui_smoke_helper.h"

namespace {
const QByteArray scene = R"(
import QtQuick
import Lyrano.App

Rectangle {
    color: "white"
    CachedImage {
        objectName: "picture"
        x: 20; y: 20; width: 100; height: 100
        radius: 30
        fit: "cover"
    }
    UniversePainter {
        objectName: "universe"
        x: 200; y: 20; width: 200; height: 120
        gradient: ["#ff0000", "#0000ff"]
    }
}
)";

QColor at(UiSmoke& smoke, int x, int y) { return smoke.window()->grabWindow().pixelColor(x, y); }
bool near(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}
}  // namespace

class RasterItemsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void pictureRepaintsWhenItChanges() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(480, 200));
    QVERIFY(smoke.loadInline(scene));
    auto* picture = smoke.root()->findChild<QQuickItem*>("picture");
    QVERIFY(picture);
    picture->setProperty("bytes", gradientPng(40, 30, Qt::red, Qt::red));
    QTRY_VERIFY(near(at(smoke, 70, 70), Qt::red));
    // The rounded corner leaves the ground behind it.
    QVERIFY(near(at(smoke, 22, 22), Qt::white));
    picture->setProperty("bytes", gradientPng(40, 30, Qt::blue, Qt::blue));
    QTRY_VERIFY(near(at(smoke, 70, 70), Qt::blue));
    QVERIFY(near(at(smoke, 22, 22), Qt::white));
  }

  void backdropRepaintsAtItsNewSizeAndColours() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(480, 200));
    QVERIFY(smoke.loadInline(scene));
    auto* universe = smoke.root()->findChild<QQuickItem*>("universe");
    QVERIFY(universe);
    // The diagonal gradient: red at the top left, blue at the bottom right.
    QColor start = at(smoke, 204, 24), end = at(smoke, 396, 136);
    QVERIFY2(start.red() > 2 * start.blue() && end.blue() > 2 * end.red(),
             qPrintable(start.name() + " " + end.name()));
    universe->setWidth(260);
    QTRY_VERIFY(at(smoke, 456, 136).blue() > 2 * at(smoke, 456, 136).red());
    start = at(smoke, 204, 24);
    QVERIFY(start.red() > 2 * start.blue());
    // New colours are painted (on a worker) and shown too.
    universe->setProperty("gradient", QVariantList{QColor(Qt::green), QColor(Qt::green)});
    QTRY_VERIFY(at(smoke, 204, 24).green() > 2 * at(smoke, 204, 24).red());
  }
};

QTEST_MAIN(RasterItemsTest)
#include "tst_raster_items.moc"
