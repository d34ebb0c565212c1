// The visual surface over a real TextEdit: typing, formatting, undo and redo, backspace over an
// image, input-method pre-edit and paste, each checked on the source the edits write.
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "look/theme.h"
#include "ui/editor/editor_context_menu.h"
#include "ui/editor/visual_editor_session.h"
#include "ui/editor/visual_editor_surface.h"
#include "ui/images/image_cache.h"
#include "ui_smoke_helper.h"

namespace {

const QByteArray page = R"(
import QtQuick
import Lyrano.App

Rectangle {
    width: 900; height: 600
    color: Theme.background
    property alias session: session
    property alias editor: editor
    VisualEditorSession { id: session; surface: editor.surface }
    VisualEditor { id: editor; anchors.fill: parent }
}
)";

}  // namespace

class VisualEditorSmokeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<UiSmoke> smoke;
  VisualEditorSession* session = nullptr;
  VisualEditorSurface* surface = nullptr;
  QQuickItem* field = nullptr;

  void open(const QString& source) {
    smoke.reset();  // one harness at a time
    smoke = std::make_unique<UiSmoke>();
    QVERIFY(smoke->loadInline(page));
    session = smoke->root()->property("session").value<VisualEditorSession*>();
    QQuickItem* editor = smoke->root()->property("editor").value<QQuickItem*>();
    surface = editor->property("surface").value<VisualEditorSurface*>();
    field = editor->property("edit").value<QQuickItem*>();
    QVERIFY(session && surface && field);
    session->open(source);
    field->forceActiveFocus();
    QVERIFY(field->hasActiveFocus());
  }
  void caret(int position) {
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, position), Q_ARG(int, position));
  }
  void select(int from, int to) {
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, from), Q_ARG(int, to));
  }
  void type(const QString& keys) {
    for (QChar c : keys) QTest::keyClick(smoke->window(), c.toLatin1());
    QCoreApplication::processEvents();
  }
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(smoke->window(), key, modifiers);
    QCoreApplication::processEvents();
  }
  QString shown() const {
    return surface->document()->toPlainText().replace(QChar::ParagraphSeparator, u'\n');
  }

 private Q_SLOTS:
  void typesFormatsUndoesAndRedoes() {
    open("<p>ab<strong>c</strong></p>\n<p>d</p>");
    QCOMPARE(shown(), "abc\nd");
    caret(3);
    type("xy");
    QCOMPARE(surface->source(), "<p>ab<strong>cxy</strong></p>\n<p>d</p>");
    QCOMPARE(shown(), "abcxy\nd");
    QCOMPARE(field->property("cursorPosition").toInt(), 5);
    // A line break, not a paragraph. The new line feed equals the block end after it, so the
    // change lands after that, at the start of the next paragraph: the text shown is the same.
    key(Qt::Key_Return);
    QCOMPARE(surface->source(), "<p>ab<strong>cxy</strong></p>\n<p><br>d</p>");
    QCOMPARE(shown(), "abcxy\n\nd");

    select(0, 2);
    session->wrap("<em>", "</em>");
    QCOMPARE(surface->source(), "<p><em>ab</em><strong>cxy</strong></p>\n<p><br>d</p>");
    QCOMPARE(field->property("selectedText").toString(), "ab");

    session->undo();
    QCOMPARE(surface->source(), "<p>ab<strong>cxy</strong></p>\n<p><br>d</p>");
    session->undo();  // the line break wrote four characters: a step of its own
    QCOMPARE(surface->source(), "<p>ab<strong>cxy</strong></p>\n<p>d</p>");
    session->undo();  // the typing burst: one step
    QCOMPARE(surface->source(), "<p>ab<strong>c</strong></p>\n<p>d</p>");
    QCOMPARE(shown(), "abc\nd");
    QVERIFY(!session->canUndo());
    session->redo();
    session->redo();
    session->redo();
    QCOMPARE(surface->source(), "<p><em>ab</em><strong>cxy</strong></p>\n<p><br>d</p>");
    QVERIFY(smoke->settle());
    smoke->screenshot("visual-editor");
  }

  void backspaceOverAnImageAndAPair() {
    open(QStringLiteral("<p>a<img src=\"https://127.0.0.1:9/x.png\">b\U0001F600c</p>"));
    QCOMPARE(shown().size(), 6);
    caret(2);
    key(Qt::Key_Backspace);
    QCOMPARE(surface->source(), QStringLiteral("<p>ab\U0001F600c</p>"));
    caret(4);
    key(Qt::Key_Backspace);
    QCOMPARE(surface->source(), "<p>abc</p>");
  }

  // The lines keep the least height they are given, a new paragraph too; an image that settles
  // after it was first drawn (here refused: nothing listens on the port) changes the document
  // under it, which is what makes the text view draw it again.
  void lineHeightAndLateImages() {
    open(QStringLiteral("<p>a<img src=\"https://127.0.0.1:9/late.png\">b</p><p>c</p>"));
    QSignalSpy changes(surface->document(), &QTextDocument::contentsChange);
    const auto heights = [&] {
      QList<double> list;
      for (QTextBlock b = surface->document()->begin(); b.isValid(); b = b.next())
        list << (b.blockFormat().lineHeightType() == QTextBlockFormat::MinimumHeight
                     ? b.blockFormat().lineHeight()
                     : 0);
      return list;
    };
    surface->setLineHeight(25.2);
    QCOMPARE(heights(), (QList<double>{25.2, 25.2}));
    caret(int(shown().size()));
    key(Qt::Key_Return);
    type("d");
    QTRY_COMPARE(surface->source(),
                 QStringLiteral("<p>a<img src=\"https://127.0.0.1:9/late.png\">b</p><p>c<br>d</p>"));
    QTRY_COMPARE(heights(), (QList<double>{25.2, 25.2, 25.2}));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(changes.cbegin(), changes.cend(),
                                         [](const QList<QVariant>& c) {
                                           return c.at(0).toInt() == 1 && c.at(1).toInt() == 1 &&
                                                  c.at(2).toInt() == 1;
                                         }),
                             30000);
    QCOMPARE(surface->source().count(u"late.png"), 1);
  }

  // A picture the memory cache already holds arrives while the box that asks for it is drawn:
  // it still shows, without a reload of the view.
  void aCachedPictureShows() {
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    ImageCache::shared().clear();
    ImageCache::shared().setFetcher([png](QString, QMap<QByteArray, QByteArray>) -> QCoro::Task<QByteArray> {
      QByteArray bytes = png;
      co_return bytes;
    });
    const auto reds = [this] {
      const QImage shot = smoke->window()->grabWindow();
      int count = 0;
      for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
          if (shot.pixel(x, y) == qRgb(255, 0, 0)) ++count;
      return count;
    };
    const QString source = QStringLiteral("<p>a<img src=\"https://img.example/red.png\">b</p>");
    open(source);
    QTRY_VERIFY_WITH_TIMEOUT(reds() > 100, 30000);  // fetched, decoded, then drawn
    open(source);                                   // a new view: now from the cache
    QTRY_VERIFY_WITH_TIMEOUT(reds() > 100, 30000);
    ImageCache::shared().clear();
  }

  // A line-height style sets the pitch of the lines it is on: its factor times the text size.
  void lineHeightStylesShow() {
    open(
        QStringLiteral("<p style=\"line-height:2.5\">高</p>\n<p>常</p>\n<p><span "
                       "style=\"font-size:20px;line-height:2\">大</span>字</p>"));
    surface->setLineHeight(25.2);
    const auto heights = [&] {
      QList<double> list;
      for (QTextBlock b = surface->document()->begin(); b.isValid(); b = b.next())
        list << b.blockFormat().lineHeight();
      return list;
    };
    QCOMPARE(heights(), (QList<double>{40.0, 25.2, 40.0}));  // 2.5 × 16, the field's, 2 × 20
    // Typing keeps them; taking the style away gives the line the field's height again.
    caret(1);
    type("x");
    QCOMPARE(heights(), (QList<double>{40.0, 25.2, 40.0}));
    session->open(QStringLiteral("<p>高</p>\n<p>常</p>"));
    QCOMPARE(heights(), (QList<double>{25.2, 25.2}));
  }

  void componentsStayWholeAndPasteIsPlain() {
    open("<p>x</p>\n<table><tr><td>t</td></tr></table>");
    QCOMPARE(shown(), QStringLiteral("x\n\uFFFC"));
    auto* mime = new QMimeData;
    mime->setHtml("<b>bold</b><img src=\"https://127.0.0.1:9/y.png\">");
    mime->setText("bold");
    QGuiApplication::clipboard()->setMimeData(mime);
    caret(1);
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(surface->source(), "<p>xbold</p>\n<table><tr><td>t</td></tr></table>");
  }

  void contextMenu() {
    open("<p>ab <a href=\"https://x\">link</a></p>");
    EditorContextMenu menu;
    menu.setSession(session);
    const auto enabled = [&menu](const QString& label) {
      QVariantList all = menu.clipboard() + menu.links() + menu.entries();
      for (const QVariant& entry : all)
        if (entry.toMap().value("label") == label) return entry.toMap().value("enabled").toBool();
      return false;
    };
    caret(1);
    menu.prepare(false, false, true);
    QVERIFY(!enabled("清除格式"));
    QVERIFY(!enabled("撤销"));
    QVERIFY(!enabled("剪切"));
    QVERIFY(enabled("粘贴"));
    QVERIFY(!enabled("移除链接"));
    caret(2);  // the field moves on while the menu is open: the captured caret counts
    menu.run("bold");
    QCOMPARE(surface->source(), "<p>a<strong>文字</strong>b <a href=\"https://x\">link</a></p>");
    QCOMPARE(field->property("selectedText").toString(), "文字");

    caret(7);  // inside "link"
    menu.prepare(true, true, true);
    QVERIFY(enabled("撤销"));
    QVERIFY(enabled("移除链接"));
    QCOMPARE(menu.links().first().toMap().value("label").toString(), "修改链接");
    menu.run("unlink");
    QCOMPARE(surface->source(), "<p>a<strong>文字</strong>b link</p>");

    menu.prepare(true, true, true);
    type("z");  // the body changes while the menu is open: the press only closes it
    const QString typed = surface->source();
    menu.run("italic");
    QCOMPARE(surface->source(), typed);

    menu.setBusy(true);
    for (const QVariant& entry : menu.clipboard() + menu.links() + menu.entries())
      QVERIFY(!entry.toMap().value("enabled").toBool());
  }

  // The standalone editing window over the sample post loads without a warning, light and dark,
  // wide and narrow (pictures show as the card of a picture that cannot be loaded here).
  void editingWindow() {
    QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + "/tools/editor_window/sample-post.html");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sample = QString::fromUtf8(file.readAll()).replace("{site}", "https://127.0.0.1:9");
    smoke.reset();
    for (const bool dark : {false, true}) {
      Theme::instance()->setDark(dark);
      for (const QSize size : {QSize(1280, 820), QSize(680, 800)}) {
        UiSmoke window;
        QVERIFY(window.load(QUrl("qrc:/Lyrano/App/VisualEditorWindow.qml"), {{"sample", sample}}));
        window.window()->resize(size);
        QVERIFY(window.settle());
        auto* field = window.root()->findChild<QQuickItem*>("visualEditorField");
        QVERIFY(field);
        QVERIFY(field->property("text").toString().startsWith(QStringLiteral("春日游记")));
        // Ctrl+Z in the field undoes (the field would take it for itself).
        field->forceActiveFocus();
        QMetaObject::invokeMethod(field, "select", Q_ARG(int, 0), Q_ARG(int, 0));
        auto* windowSurface = window.root()->findChild<VisualEditorSurface*>();
        QVERIFY(windowSurface);
        const QString sampleSource = windowSurface->source();
        QTest::keyClick(window.window(), Qt::Key_Q);
        QTRY_VERIFY(windowSurface->source() != sampleSource);
        QTest::keyClick(window.window(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(windowSurface->source(), sampleSource);
        window.screenshot(
            QStringLiteral("editor-window-%1-%2").arg(dark ? "dark" : "light").arg(size.width()));
      }
    }
    Theme::instance()->setDark(false);
  }

  void preeditIsNoEdit() {
    open("<p>a</p>");
    caret(1);
    int edits = 0;
    connect(surface, &VisualEditorSurface::edited, this, [&edits] { ++edits; });
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(field, &composing);
    QCoreApplication::processEvents();
    QCOMPARE(edits, 0);
    QCOMPARE(surface->source(), "<p>a</p>");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(field, &commit);
    QCoreApplication::processEvents();
    QCOMPARE(edits, 1);
    QCOMPARE(surface->source(), "<p>a中</p>");
  }
};

QTEST_MAIN(VisualEditorSmokeTest)
#include "tst_visual_editor.moc"
