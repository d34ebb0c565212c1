// Qt's own texts read Chinese: the file dialog Qt Quick draws where no desktop dialog answers (the
// picker of the profile, comments, editor and templates; the save dialog of the editor's and the
// templates' exports), and the standard buttons of Qt's catalogue.
#include <QQuickItem>
#include <QtTest>

#include "ui/qt_texts.h"
#include "ui_smoke_helper.h"

namespace {

// Every text the dialog shows: the "text" of each visible item below the window's content.
QStringList texts(QQuickItem* root) {
  QStringList found;
  QList<QQuickItem*> level{root};
  while (!level.isEmpty()) {
    QList<QQuickItem*> next;
    for (QQuickItem* item : std::as_const(level)) {
      if (!item->isVisible()) continue;
      const QVariant text = item->property("text");
      if (text.metaType().id() == QMetaType::QString && !text.toString().isEmpty())
        found.append(text.toString());
      next += item->childItems();
    }
    level = next;
  }
  return found;
}

const QByteArray dialogs = R"qml(
import QtQuick
import QtQuick.Dialogs
Item {
    width: 1000
    height: 760
    FileDialog {
        objectName: "save"
        title: "导出任务与对话"
        fileMode: FileDialog.SaveFile
        acceptLabel: "保存"
        nameFilters: ["JSON (*.json)"]
    }
    FileDialog {
        objectName: "open"
        title: "选择图片"
        nameFilters: ["图片 (*.jpg *.png)"]
    }
}
)qml";

}  // namespace

class QtTextsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qt_texts::install(), "Qt's Simplified Chinese catalogue (qt6-translations-l10n)");
  }

  void catalogueTexts_data() {
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("text");
    QTest::newRow("open") << QByteArray("QPlatformTheme") << QByteArray("Open") << QStringLiteral("打开");
    QTest::newRow("save") << QByteArray("QPlatformTheme") << QByteArray("Save") << QStringLiteral("保存");
    QTest::newRow("cancel") << QByteArray("QPlatformTheme") << QByteArray("Cancel") << QStringLiteral("取消");
    QTest::newRow("file name") << QByteArray("FileDialog") << QByteArray("File name")
                               << QStringLiteral("文件名");
    QTest::newRow("filter") << QByteArray("FileDialog") << QByteArray("Filter") << QStringLiteral("文件类型");
  }
  void catalogueTexts() {
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QString, text);
    QCOMPARE(qt_texts::text(context.constData(), source.constData()), text);
  }

  // The dialogs as drawn: Chinese labels and buttons, "保存" on the save dialog.
  void fileDialogsReadChinese_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("accept");
    QTest::addColumn<bool>("named");  // the save dialog asks for the file's name
    QTest::newRow("save") << QStringLiteral("save") << QStringLiteral("保存") << true;
    QTest::newRow("open") << QStringLiteral("open") << QStringLiteral("打开") << false;
  }
  void fileDialogsReadChinese() {
    QFETCH(QString, dialog);
    QFETCH(QString, accept);
    QFETCH(bool, named);
    UiSmoke smoke(UiSmoke::OnWarning::Record);
    QVERIFY(smoke.loadInline(dialogs));
    QObject* picker = smoke.root()->findChild<QObject*>(dialog);
    QVERIFY(picker);
    // The view was put into its window after the dialog was made: name the window it opens over.
    picker->setProperty("parentWindow", QVariant::fromValue<QWindow*>(smoke.window()));
    QVERIFY(QMetaObject::invokeMethod(picker, "open"));
    // The dialog stands in the window's overlay, beside the content.
    QQuickItem* top = smoke.window()->contentItem();
    while (top->parentItem()) top = top->parentItem();
    QTRY_VERIFY2(texts(top).contains(accept), qPrintable(texts(top).join(u'|')));
    const QStringList shown = texts(top);
    QVERIFY2(shown.contains(QStringLiteral("取消")), qPrintable(shown.join(u'|')));
    if (named) QVERIFY2(shown.contains(QStringLiteral("文件名")), qPrintable(shown.join(u'|')));
    QVERIFY2(shown.contains(QStringLiteral("文件类型")), qPrintable(shown.join(u'|')));
    for (const char* english : {"Open", "Save", "Cancel", "File name", "Filter"})
      QVERIFY2(!shown.contains(QString::fromLatin1(english)), qPrintable(shown.join(u'|')));
    smoke.screenshot(QStringLiteral("qt-file-dialog-") + dialog);
    QMetaObject::invokeMethod(picker, "close");
  }
};

QTEST_MAIN(QtTextsTest)
#include "tst_qt_texts.moc"
