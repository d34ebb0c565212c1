// Every popup of the kit, opened by real input at each edge and corner of the window: the menu
// at a point and under a button, the drop-down of a combo box, the text menu of a field, a
// picture's QR menu, a tooltip and a dialog taller than the window. Each lies inside the window,
// draws its own surface under its entries, and keeps Esc to itself (the view beneath, which goes
// back on Esc, never sees it). The menu's entries answer Up, Down and Enter.
#include <QQuickItem>
#include <QtTest>

#include "look/theme.h"
#include "ui_smoke_helper.h"

namespace {

const QByteArray view = R"(
import QtQuick
import Lyrano.App

Rectangle {
    id: root
    color: Theme.background
    focus: true
    property int escapes: 0
    property string chosen: ""
    Keys.onEscapePressed: escapes += 1
    property real spotX: 0
    property real spotY: 0
    // Only the control under test stands there.
    property string shown: ""

    IconButton {
        id: more
        objectName: "more"
        visible: root.shown === objectName
        x: root.spotX; y: root.spotY
        iconName: "more_vert"; tip: "更多"
        onClicked: menu.openFrom(more)
    }
    KitMenu {
        id: menu
        objectName: "menu"
        MenuEntry { objectName: "menu.first"; iconName: "file_download"; label: "导出任务与对话"; onChosen: { root.chosen = "first"; menu.close() } }
        MenuEntry { objectName: "menu.second"; iconName: "delete"; label: "删除本机任务"; onChosen: { root.chosen = "second"; menu.close() } }
        MenuEntry { visible: false; label: "看不见" }
        MenuEntry { label: "一个长得多的菜单项，菜单随它变宽"; onChosen: { root.chosen = "long"; menu.close() } }
    }
    KitComboBox {
        objectName: "combo"
        visible: root.shown === objectName
        x: root.spotX; y: root.spotY
        width: 180
        model: ["最新", "最热", "评论最多", "收藏最多", "最早", "随机", "本周", "本月"]
    }
    KitTextField {
        objectName: "field"
        visible: root.shown === objectName
        x: root.spotX; y: root.spotY
        width: 180
        text: "可以选中的文字"
    }
    QrImageActions {
        objectName: "picture"
        visible: root.shown === objectName
        x: root.spotX; y: root.spotY
        width: 120; height: 80
        src: "https:\/\/img.example/qr.png"
        Rectangle { width: 120; height: 80; color: "#777777" }
    }
    Rectangle {
        id: tipHost
        objectName: "tipHost"
        visible: root.shown === objectName
        x: root.spotX; y: root.spotY
        width: 40; height: 30
        color: "transparent"
        KitToolTip { objectName: "tip"; text: "复制作品链接，分享给朋友" }
    }
    KitDialog {
        objectName: "dialog"
        heading: "比窗口还高的对话框"
        Repeater {
            model: 40
            KitText { required property int index; text: "第 " + index + " 行" }
        }
        actions: [ KitButton { kind: "text"; text: "关闭" } ]
    }
}
)";

QQuickItem* named(UiSmoke& smoke, const char* name) {
  return smoke.root()->findChild<QQuickItem*>(QString::fromLatin1(name));
}
// Esc goes back in the view, as in the shell: a popup that let Esc through would leave the page.
// Everything stands in one place, moved by the test from edge to edge. Popups are children of the
// item that declares them, whatever their parent item.
QObject* popup(UiSmoke& smoke, const char* name) {
  return smoke.root()->findChild<QObject*>(QString::fromLatin1(name));
}

QPoint centre(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
         std::abs(a.blue() - b.blue()) <= 3;
}

// Open, inside the window, and drawn on its own surface: the background covers the whole popup
// and shows its colour in the padding beside the entries.
void checkShown(UiSmoke& smoke, QObject* shown, const char* what) {
  QVERIFY2(shown, what);
  QTRY_VERIFY2(shown->property("opened").toBool(), what);
  QVERIFY(smoke.settle());
  auto* surface = shown->property("background").value<QQuickItem*>();
  QVERIFY2(surface, what);
  QCOMPARE(surface->width(), shown->property("width").toDouble());
  QCOMPARE(surface->height(), shown->property("height").toDouble());
  QVERIFY2(surface->height() >= shown->property("implicitHeight").toDouble() - 0.5 ||
               surface->height() >= smoke.window()->height() - 60,
           what);
  const QRectF box = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
  const QRectF window(0, 0, smoke.window()->width(), smoke.window()->height());
  QVERIFY2(window.contains(box), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                .arg(QLatin1String(what))
                                                .arg(box.x())
                                                .arg(box.y())
                                                .arg(box.width())
                                                .arg(box.height())));
  const QImage picture = smoke.window()->grabWindow();
  const double inset = std::max(3.0, shown->property("leftPadding").toDouble() / 2);
  const QPoint beside = (box.topLeft() + QPointF(inset, box.height() / 2)).toPoint();
  const QColor colour = surface->property("color").value<QColor>();
  QVERIFY2(near(picture.pixelColor(beside), colour),
           qPrintable(QStringLiteral("%1: %2 where its surface is %3")
                          .arg(QLatin1String(what), picture.pixelColor(beside).name(), colour.name())));
}

// Esc closes the popup and reaches nothing beneath.
void escapeCloses(UiSmoke& smoke, QObject* shown, const char* what) {
  const int before = smoke.root()->property("escapes").toInt();
  QTest::keyClick(smoke.window(), Qt::Key_Escape);
  QTRY_VERIFY2(!shown->property("visible").toBool(), what);
  QCOMPARE(smoke.root()->property("escapes").toInt(), before);
}

}  // namespace

class PopupPlacementTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { Theme::instance()->setDark(false); }

  void insideTheWindow_data() {
    QTest::addColumn<double>("fx");
    QTest::addColumn<double>("fy");
    QTest::addColumn<bool>("dark");
    QTest::newRow("top left") << 0.0 << 0.0 << false;
    QTest::newRow("top right") << 1.0 << 0.0 << true;
    QTest::newRow("bottom left") << 0.0 << 1.0 << false;
    QTest::newRow("bottom right") << 1.0 << 1.0 << true;
    QTest::newRow("left edge") << 0.0 << 0.5 << false;
    QTest::newRow("right edge") << 1.0 << 0.5 << false;
    QTest::newRow("top edge") << 0.5 << 0.0 << true;
    QTest::newRow("bottom edge") << 0.5 << 1.0 << false;
  }
  void insideTheWindow() {
    QFETCH(double, fx);
    QFETCH(double, fy);
    QFETCH(bool, dark);
    Theme::instance()->setDark(dark);
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(640, 480));
    QVERIFY(smoke.loadInline(view));
    smoke.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(smoke.window()));
    QObject* root = smoke.root();
    // Each control stands at the spot, its far side on the window's edge there.
    const auto place = [&](QQuickItem* item) {
      root->setProperty("shown", item->objectName());
      root->setProperty("spotX", fx * (640 - item->width()));
      root->setProperty("spotY", fy * (480 - item->height()));
      QVERIFY(smoke.settle());
    };

    // The menu under its button, opened by a click; Up, Down and Enter choose.
    QQuickItem* more = named(smoke, "more");
    place(more);
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre(more));
    QObject* menu = popup(smoke, "menu");
    checkShown(smoke, menu, "menu under its button");
    QVERIFY(menu->property("width").toDouble() > 250);           // as wide as its longest entry
    QVERIFY(menu->property("height").toDouble() < 3 * 48 + 20);  // the hidden entry takes no room
    escapeCloses(smoke, menu, "menu under its button");
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre(more));
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(smoke.window(), Qt::Key_Down);
    QTest::keyClick(smoke.window(), Qt::Key_Down);
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_COMPARE(root->property("chosen").toString(), QStringLiteral("second"));
    QTRY_VERIFY(!menu->property("visible").toBool());

    // The same menu at a point of the window.
    QMetaObject::invokeMethod(menu, "openAt", Q_ARG(QVariant, QVariant::fromValue(more)),
                              Q_ARG(QVariant, more->width() / 2), Q_ARG(QVariant, more->height() / 2));
    checkShown(smoke, menu, "menu at a point");
    escapeCloses(smoke, menu, "menu at a point");

    // A picture's menu on a right click.
    QQuickItem* picture = named(smoke, "picture");
    place(picture);
    QTest::mouseClick(
        smoke.window(), Qt::RightButton, Qt::NoModifier,
        picture
            ->mapToScene(QPointF(fx > 0.5 ? picture->width() - 4 : 4, fy > 0.5 ? picture->height() - 4 : 4))
            .toPoint());
    QObject* qrMenu = popup(smoke, "qr.menu");
    checkShown(smoke, qrMenu, "picture menu");
    QVERIFY(named(smoke, "qr.recognize")->isVisible());
    escapeCloses(smoke, qrMenu, "picture menu");

    // The text menu of a field on a right click.
    QQuickItem* field = named(smoke, "field");
    place(field);
    QTest::mouseClick(
        smoke.window(), Qt::RightButton, Qt::NoModifier,
        field->mapToScene(QPointF(fx > 0.5 ? field->width() - 4 : 4, field->height() / 2)).toPoint());
    QObject* textMenu = popup(smoke, "textContextMenu");
    checkShown(smoke, textMenu, "text menu");
    escapeCloses(smoke, textMenu, "text menu");

    // The drop-down of a combo box, opened by a click.
    QQuickItem* combo = named(smoke, "combo");
    place(combo);
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, centre(combo));
    QObject* list = popup(smoke, "kitComboBox.popup");
    checkShown(smoke, list, "combo box list");
    escapeCloses(smoke, list, "combo box list");

    // A tooltip, above its item or below it at the top.
    QQuickItem* tipHost = named(smoke, "tipHost");
    place(tipHost);
    QObject* tip = popup(smoke, "tip");
    QVERIFY(tip);
    QMetaObject::invokeMethod(tip, "open");
    checkShown(smoke, tip, "tooltip");
    const QRectF tipBox = tip->property("background")
                              .value<QQuickItem*>()
                              ->mapRectToScene(QRectF(0, 0, tip->property("width").toDouble(),
                                                      tip->property("height").toDouble()));
    const QRectF hostBox = tipHost->mapRectToScene(QRectF(0, 0, tipHost->width(), tipHost->height()));
    QVERIFY(!tipBox.intersects(hostBox));  // it never covers what it explains
    QMetaObject::invokeMethod(tip, "close");

    // A dialog taller than the window keeps inside it.
    QObject* dialog = popup(smoke, "dialog");
    QMetaObject::invokeMethod(dialog, "open");
    checkShown(smoke, dialog, "dialog");
    escapeCloses(smoke, dialog, "dialog");
    QVERIFY(smoke.settle());
  }
};

QTEST_MAIN(PopupPlacementTest)
#include "tst_popup_placement.moc"
