// One selection over a rich content in a scrolling page body, driven by the mouse and the keyboard
// as a reader would: a drag from one paragraph into a later one, Ctrl+A, Ctrl+C and the context
// menu's copy, and a click on a link that still opens it.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QtTest>

#include "look/theme.h"
#include "ui/shared_actions.h"
#include "ui_smoke_helper.h"

void qml_register_types_Lyrano_App();

namespace {

const QByteArray view =
    "import QtQuick\n"
    "import Lyrano.App\n"
    "\n"
    "Rectangle {\n"
    "    id: root\n"
    "    color: Theme.background\n"
    "    property string html\n"
    "    property int article: 0\n"
    "    SnackBarHost { objectName: \"messageHost\" }\n"
    "    PageBody {\n"
    "        objectName: \"body\"\n"
    "        anchors.fill: parent\n"
    "        RichContent {\n"
    "            objectName: \"content\"\n"
    "            width: parent.width\n"
    "            selectable: true\n"
    "            autoPreview: false\n"
    "            html: root.html\n"
    "            openArticle: function(id) { root.article = id }\n"
    "        }\n"
    "    }\n"
    "}\n";

const char* const html =
    "<p>First paragraph with some words.</p>"
    "<p>Second paragraph <a href=\"https://harbek.example/archives/42\">a link</a> here.</p>"
    "<blockquote>Third paragraph ends.</blockquote>";

void collect(QQuickItem* from, QList<QQuickItem*>& out) {
  if (!from) return;
  if (from->inherits("QQuickTextEdit")) out.append(from);
  for (QQuickItem* child : from->childItems()) collect(child, out);
}
// The content's text runs, top to bottom.
QList<QQuickItem*> runs(QQuickItem* from) {
  QList<QQuickItem*> out;
  collect(from, out);
  std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
  });
  return out;
}
QQuickItem* named(QQuickItem* from, const QString& name) {
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems())
    if (QQuickItem* hit = named(child, name)) return hit;
  return nullptr;
}

int positionAt(QQuickItem* run, QPointF local) {
  int position = -1;
  QMetaObject::invokeMethod(run, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, local.x()),
                            Q_ARG(qreal, local.y()));
  return position;
}
// The middle of the character at `position` of `run`, in the window.
QPoint at(QQuickItem* run, int position) {
  QRectF box;
  QMetaObject::invokeMethod(run, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, position));
  return run->mapToScene(QPointF(box.x() + 2, box.center().y())).toPoint();
}
QString plain(QQuickItem* run) {
  QString text;
  QMetaObject::invokeMethod(run, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                            Q_ARG(int, run->property("length").toInt()));
  return text;
}
QString clipboard() { return QGuiApplication::clipboard()->text(); }

}  // namespace

class RichSelectionSmokeTest : public QObject {
  Q_OBJECT
  QStringList opened;

  struct Page {
    UiSmoke smoke{UiSmoke::OnWarning::Fail, QSize(900, 600)};
    QQuickItem* content = nullptr;
    QList<QQuickItem*> texts;
  };
  static bool open(Page& page) {
    if (!page.smoke.loadInline(view, {{"html", QString::fromLatin1(html)}})) return false;
    QQuickItem* root = page.smoke.window()->contentItem();
    if (!QTest::qWaitFor([&] { return runs(root).size() == 3; }, 10000)) return false;
    if (!page.smoke.settle()) return false;
    page.content = named(root, QStringLiteral("content"));
    page.texts = runs(root);
    return page.content != nullptr;
  }

 private Q_SLOTS:
  void initTestCase() {
    qml_register_types_Lyrano_App();
    shared::setSystemOpener([this](const QString& address) {
      opened << address;
      return true;
    });
  }
  void cleanupTestCase() { shared::setSystemOpener({}); }
  void init() { QGuiApplication::clipboard()->clear(); }

  // A drag from the middle of the first paragraph into the third selects across the second, shows
  // in each of them, and Ctrl+C copies the parts with line breaks between the paragraphs.
  void dragAcrossParagraphs() {
    Page page;
    QVERIFY(open(page));
    QQuickWindow* window = page.smoke.window();
    QQuickItem* first = page.texts[0];
    QQuickItem* third = page.texts[2];
    const int from = 6;  // "First |paragraph"
    const int to = 5;    // "Third| paragraph"
    const QPoint start = at(first, from) - QPoint(2, 0);
    const QPoint end = at(third, to) - QPoint(2, 0);
    QCOMPARE(positionAt(first, first->mapFromScene(start)), from);
    QCOMPARE(positionAt(third, third->mapFromScene(end)), to);

    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(window, start + (end - start) * step / 8);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
    QVERIFY(page.smoke.settle());

    const QString expected =
        QStringLiteral("paragraph with some words.\nSecond paragraph a link here.\nThird");
    QCOMPARE(page.content->property("selectedText").toString(), expected);
    QCOMPARE(first->property("selectedText").toString(), QStringLiteral("paragraph with some words."));
    QCOMPARE(page.texts[1]->property("selectedText").toString(), plain(page.texts[1]));
    QCOMPARE(third->property("selectedText").toString(), QStringLiteral("Third"));
    QVERIFY(opened.isEmpty());

    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard(), expected);
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());

    // A shift-click moves the end of the range; a plain click clears it.
    QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier, at(first, 15) - QPoint(2, 0));
    QCOMPARE(page.content->property("selectedText").toString(), QStringLiteral("paragraph"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(third, 3));
    QCOMPARE(page.content->property("selectedText").toString(), QString());
    QCOMPARE(first->property("selectedText").toString(), QString());
  }

  // Ctrl+A inside the article selects all of it; the context menu's copy puts it on the clipboard.
  void selectAllAndMenuCopy() {
    Page page;
    QVERIFY(open(page));
    QQuickWindow* window = page.smoke.window();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(page.texts[1], 3));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    const QString all = QStringLiteral(
        "First paragraph with some words.\nSecond paragraph a link here.\nThird paragraph ends.");
    QCOMPARE(page.content->property("selectedText").toString(), all);
    for (QQuickItem* text : page.texts) QCOMPARE(text->property("selectedText").toString(), plain(text));

    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, at(page.texts[0], 2));
    QVERIFY(page.smoke.settle());
    QQuickItem* copy = named(window->contentItem(), QStringLiteral("textContextMenu.1"));
    QVERIFY(copy);
    QTRY_VERIFY(copy->isVisible());
    QTest::qWait(50);
    QVERIFY(page.smoke.settle());  // the menu in its place before it is clicked
    QVERIFY(copy->isEnabled());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
    QCOMPARE(clipboard(), all);

    // A double click picks the word under the pointer.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at(page.texts[0], 8));
    QCOMPARE(page.content->property("selectedText").toString(), QStringLiteral("paragraph"));
  }

  // A click on a link without a drag opens it and selects nothing.
  void linkClick() {
    Page page;
    QVERIFY(open(page));
    QQuickItem* second = page.texts[1];
    const int link = plain(second).indexOf(QStringLiteral("a link"));
    QTest::mouseClick(page.smoke.window(), Qt::LeftButton, Qt::NoModifier, at(second, link + 2));
    QTRY_COMPARE(page.smoke.root()->property("article").toInt(), 42);
    QCOMPARE(page.content->property("selectedText").toString(), QString());
  }
};

QTEST_MAIN(RichSelectionSmokeTest)
#include "tst_rich_selection.moc"
