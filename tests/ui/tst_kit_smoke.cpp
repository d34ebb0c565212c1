// Every control of the kit loads without a QML warning, light and dark.
#include <QDir>
#include <QFontInfo>
#include <QMetaProperty>
#include <QQuickItem>
#include <QtTest>

#include "look/theme.h"
#include "ui_smoke_helper.h"

namespace {
const QByteArray gallery = R"(
import QtQuick
import Lyrano.App

Rectangle {
    color: Theme.background
    Column {
        x: 32; y: 32; spacing: 18
        KitText { role: "titleLarge"; text: "岚帆控件" }
        Row {
            spacing: 12
            KitButton { kind: "filled"; text: "登录"; iconName: "login" }
            KitButton { kind: "tonal"; text: "保存" }
            KitButton { kind: "outlined"; text: "取消" }
            KitButton { kind: "text"; text: "前往官网" }
            KitButton { kind: "filled"; text: "提交中"; busy: true }
            KitButton { kind: "filled"; text: "不可用"; enabled: false }
            IconButton { iconName: "search"; tip: "搜索" }
            IconButton { iconName: "notifications"; tip: "通知"; selected: true }
        }
        Row {
            spacing: 12
            KitTextField { label: "账号"; iconName: "person" }
            KitTextField { label: "密码"; text: "secret"; echoMode: TextInput.Password; errorText: "请输入密码" }
            KitTextField { placeholderText: "搜索作品" }
        }
        KitTextArea { width: 480; label: "简介"; maximumLength: 200; text: "写点什么…" }
        Row {
            spacing: 8
            Chip { text: "全部"; checked: true }
            Chip { text: "热门" }
            Chip { text: "已关注"; filter: true; checked: true }
            Chip { text: "图片"; filter: true }
        }
        Row {
            spacing: 24
            KitSwitch { text: "深色模式"; stored: Theme.dark }
            KitSwitch { text: "缓存" }
            KitCheckBox { text: "保持登录"; checked: true }
            KitCheckBox { text: "同意" }
        }
        Card {
            width: 420
            KitText { width: 380; text: "卡片里的正文，行高 1.6，中文与 English 混排。" }
        }
        Spinner {}
    }
}
)";
}  // namespace

class KitSmokeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void loads_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void loads() {
    QFETCH(bool, dark);
    Theme::instance()->setDark(dark);
    UiSmoke smoke;
    QVERIFY(smoke.loadInline(gallery));
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "kit-dark" : "kit-light");
    Theme::instance()->setDark(false);
  }

  // Wrapped lines sit the theme's spacing apart in whole pixels (14 px text, 1.6: 22 px), not a
  // multiple of the CJK face's own much taller line spacing; one line keeps its natural height.
  void lineSpacing_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("line");
    QTest::newRow("body") << "bodyMedium" << 22;
    QTest::newRow("small") << "bodySmall" << 18;
    QTest::newRow("title") << "titleLarge" << 28;
  }
  void lineSpacing() {
    QFETCH(QString, role);
    QFETCH(int, line);
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(400, 300));
    const QByteArray kind = role.toUtf8();
    const QByteArray qml =
        "import QtQuick\nimport Lyrano.App\nItem {\n"
        "  property alias three: three\n  property alias two: two\n  property alias one: one\n"
        "  KitText { id: three; width: 300; role: '" +
        kind + "'; text: 'first\\nsecond\\nthird' }\n  KitText { id: two; y: 100; width: 300; role: '" +
        kind + "'; text: 'first\\nsecond' }\n  KitText { id: one; y: 200; width: 300; role: '" + kind +
        "'; text: 'one' }\n}";
    QVERIFY(smoke.loadInline(qml));
    QVERIFY(smoke.settle());
    auto height = [&](const char* name) {
      return smoke.root()->property(name).value<QQuickItem*>()->implicitHeight();
    };
    QCOMPARE(smoke.root()->property("three").value<QQuickItem*>()->property("lineCount").toInt(), 3);
    // Each further line adds exactly the theme's line height.
    QCOMPARE(height("three") - height("two"), double(line));
    QVERIFY(height("one") < 2 * line);
  }

  // Every component of the kit shows what it is given as plain text: a nickname or an AI answer
  // that looks like markup is drawn as its characters, never as rich text fetching its pictures.
  // The sweep takes every file of the kit, so a new component is covered the day it is added.
  void plainTextEverywhere() {
    const QString markup = QStringLiteral("<img src=\"https://127.0.0.1:9/x.png\"><b>X</b>");
    // Components that cannot stand alone get what they need here.
    const QMap<QString, QString> needs = {
        {"TextContextMenu", "target: field"},
        {"FocusRing", "shown: true"},
    };
    const QDir kit(qEnvironmentVariable("LYRANO_SOURCE_DIR") + "/src/look/kit");
    const QStringList files = kit.entryList({"*.qml"}, QDir::Files);
    QVERIFY(files.size() > 10);
    for (const QString& file : files) {
      const QString type = file.chopped(4);
      UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(600, 400));
      const QByteArray qml =
          "import QtQuick\nimport Lyrano.App\nItem {\n"
          "  KitTextField { id: field }\n  " +
          type.toUtf8() + " { objectName: 'probe'; " + needs.value(type).toUtf8() + " }\n}\n";
      QVERIFY2(smoke.loadInline(qml), qPrintable(type + ": " + smoke.warnings().join('\n')));
      QObject* probe = nullptr;
      for (QObject* child : smoke.root()->findChildren<QObject*>())
        if (child->objectName() == u"probe") probe = child;
      QVERIFY2(probe, qPrintable(type));
      for (const char* name : {"text", "heading", "label", "tip", "placeholderText", "errorText"}) {
        const QMetaProperty property =
            probe->metaObject()->property(probe->metaObject()->indexOfProperty(name));
        if (property.isValid() && property.isWritable() && property.metaType().id() == QMetaType::QString)
          property.write(probe, markup);
      }
      if (probe->metaObject()->indexOfMethod("open()") >= 0) QMetaObject::invokeMethod(probe, "open");
      if (probe->metaObject()->indexOfMethod("show(QVariant)") >= 0)
        QMetaObject::invokeMethod(probe, "show", Q_ARG(QVariant, QVariant(markup)));
      QVERIFY(smoke.settle());
      const QStringList faults = smoke.textFaults();
      QVERIFY2(faults.isEmpty(), qPrintable(type + ": " + faults.join('\n')));
      QList<QQuickItem*> items = smoke.root()->findChildren<QQuickItem*>();
      items += smoke.window()->contentItem()->findChildren<QQuickItem*>();
      for (QQuickItem* text : items) {
        if (!text->inherits("QQuickText") && !text->inherits("QQuickTextEdit")) continue;
        if (text->property("text").toString() != markup) continue;
        QVERIFY2(text->property("textFormat").toInt() == 0, qPrintable(type + " shows markup as rich text"));
      }
    }
  }

  // A switch shows what is stored, never what was only asked for: a press whose change is
  // refused springs back, one that is stored (at once or later) shows it.
  void switchShowsStored() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(300, 200));
    QVERIFY(
        smoke.loadInline("import QtQuick\nimport Lyrano.App\nItem {\n"
                         "  id: page; property bool stored: false; property bool accepts: false\n"
                         "  property alias toggle: toggle\n"
                         "  KitSwitch { id: toggle; x: 20; y: 20; stored: page.stored\n"
                         "    onToggled: if (page.accepts) page.stored = checked }\n}\n"));
    auto* toggle = smoke.root()->property("toggle").value<QQuickItem*>();
    auto press = [&] {
      QTest::mouseClick(smoke.window(), Qt::LeftButton, {},
                        toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
      QVERIFY(smoke.settle());
    };
    press();
    QTRY_VERIFY(!toggle->property("checked").toBool());
    smoke.root()->setProperty("accepts", true);
    press();
    QVERIFY(smoke.root()->property("stored").toBool());
    QTRY_VERIFY(toggle->property("checked").toBool());
    // Stored elsewhere later (an answer that arrives): the switch follows.
    smoke.root()->setProperty("stored", false);
    QVERIFY(!toggle->property("checked").toBool());
  }

  // The application font names the Simplified Chinese face first, and it is what renders.
  void simplifiedChineseFace() {
    const QFont font = Theme::applicationFont();
    QCOMPARE(font.families().value(0), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
  }

  // The controls whose font would come from the platform theme ("Sans Serif") read in that face too,
  // at their own size.
  void textControlsTakeTheFace() {
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(600, 400));
    QVERIFY2(smoke.loadInline("import QtQuick\nimport Lyrano.App\nColumn {\n"
                              "  KitTextField { objectName: 'field' }\n"
                              "  KitTextArea { objectName: 'area' }\n"
                              "  KitComboBox { objectName: 'combo'; model: ['一', '二'] }\n}\n"),
             qPrintable(smoke.warnings().join('\n')));
    for (const char* name : {"field", "area", "combo"}) {
      auto* control = smoke.root()->findChild<QObject*>(QLatin1String(name));
      QVERIFY2(control, name);
      const QFont font = control->property("font").value<QFont>();
      QCOMPARE(font.families(), Theme::fontFamilies());
      QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
      QCOMPARE(font.pixelSize(), 15);
    }
  }
};

QTEST_MAIN(KitSmokeTest)
#include "tst_kit_smoke.moc"
