// The source field's text as the editor knows it, kept from the stretches the document reports
// changed: after any mix of edits (typed keys, edits of many lines in one step, line breaks, the
// field's line pitch set inside the change, a text shown through it) it is the document's whole
// text, and the document is not read whole to know it.
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "ui/editor/field_text.h"
#include "ui_smoke_helper.h"

namespace {

const QByteArray page = R"(
import QtQuick
import Lyrano.App

Item {
    width: 600; height: 400
    property alias edit: edit
    property alias fieldText: fieldText
    TextEdit {
        id: edit
        width: 600
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        LinePitch { document: edit.textDocument; pitch: 27 }
    }
    FieldText { id: fieldText; document: edit.textDocument }
}
)";

QString wholeText(QTextDocument* doc) { return doc->toRawText().replace(QChar::ParagraphSeparator, u'\n'); }

}  // namespace

class FieldTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void followsEveryEditFromItsStretch() {
    UiSmoke smoke;
    QVERIFY(smoke.loadInline(page));
    auto* edit = smoke.root()->property("edit").value<QQuickItem*>();
    auto* field = smoke.root()->property("fieldText").value<FieldText*>();
    QTextDocument* doc = edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    QSignalSpy typed(field, &FieldText::typed);

    QString start;
    for (int i = 0; i < 200; ++i) start += QStringLiteral("<p>第%1行\u00A0文字</p>\n").arg(i);
    field->show(start);
    QCOMPARE(wholeText(doc), start);
    QCOMPARE(field->text(), start);
    QCOMPARE(typed.size(), 0);  // shown, not typed
    const int reads = field->wholeReads();

    // Edits as the field and its owners make them, checked after each one and after a few in
    // a row (the stretches merge).
    QRandomGenerator random(45);
    const QStringList pieces{QStringLiteral("x"),      QStringLiteral("<"),    QStringLiteral("\n"),
                             QStringLiteral("两\n行"), QString(QChar(0x00A0)), QStringLiteral("\U0001F600")};
    for (int round = 0; round < 300; ++round) {
      const int steps = 1 + int(random.bounded(3));
      for (int step = 0; step < steps; ++step) {
        const int length = doc->characterCount() - 1;
        const int at = int(random.bounded(length + 1));
        QTextCursor cursor(doc);
        switch (random.bounded(5)) {
          case 0:  // a key
            cursor.setPosition(at);
            cursor.insertText(pieces[int(random.bounded(pieces.size()))]);
            break;
          case 1: {  // a deletion, across lines too
            cursor.setPosition(at);
            cursor.setPosition(std::min(length, at + int(random.bounded(40))), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
          }
          case 2: {  // a replacement of many lines in one step
            cursor.beginEditBlock();
            cursor.setPosition(at);
            cursor.setPosition(std::min(length, at + int(random.bounded(300))), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.insertText(QStringLiteral("<strong>"));
            cursor.setPosition(std::max(0, at - int(random.bounded(60))));
            cursor.insertText(QStringLiteral("新\n段"));
            cursor.endEditBlock();
            break;
          }
          case 3: {  // a line's format alone
            cursor.setPosition(at);
            QTextBlockFormat format;
            format.setIndent(int(random.bounded(3)));
            cursor.mergeBlockFormat(format);
            break;
          }
          default: {  // the owner's text shown through it, a line break written as CR LF
            QString next = field->text();
            next.insert(std::min<qsizetype>(next.size(), at), QStringLiteral("甲\r\n乙"));
            field->show(next);
            next.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QCOMPARE(wholeText(doc), next);
          }
        }
      }
      QCOMPARE(field->text(), wholeText(doc));
    }
    QCOMPARE(field->wholeReads(), reads);
    QVERIFY(typed.size() > 0);

    // The field's own key reaches the owner once its change is done.
    typed.clear();
    edit->forceActiveFocus();
    QTest::keyClick(smoke.window(), Qt::Key_Q, Qt::NoModifier);
    QCOMPARE(typed.size(), 1);
    QCOMPARE(field->text(), wholeText(doc));
    QVERIFY(field->holds(wholeText(doc)));
    QCOMPARE(field->wholeReads(), reads);

    // A text set whole through the field's `text` is still followed.
    edit->setProperty("text", QStringLiteral("短"));
    QCOMPARE(field->text(), QStringLiteral("短"));
  }
};

QTEST_MAIN(FieldTextTest)
#include "tst_field_text.moc"
