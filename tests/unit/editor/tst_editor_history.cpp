// Snapshots and the undo history: selection bounds, the plain-to-HTML conversion, typing merges
// and the bounds of the undo list.
#include <QtTest>

#include "core/editor/editor_history.h"

namespace {
EditorSnapshot html(const QString& text) {
  return {text, qsizetype(text.size()), qsizetype(text.size()), true};
}
}  // namespace

class TestEditorHistory : public QObject {
  Q_OBJECT

 private slots:
  void selectionBounds() {
    const EditorSnapshot none{"abcde", -1, -1, true};
    QCOMPARE(none.a(), 0);
    QCOMPARE(none.b(), 0);
    const EditorSnapshot reversed{"abcde", 9, 3, true};
    QCOMPARE(reversed.a(), 3);
    QCOMPARE(reversed.b(), 5);
  }

  void plainTextAsHtml() {
    const EditorSnapshot plain{"a<b\nc", 3, 3, false};
    const EditorSnapshot converted = plain.asHtml();
    QCOMPARE(converted.text, "<p>a&lt;b<br>c</p>");
    QCOMPARE(converted.start, 9);  // between the b and the line-break tag
    QCOMPARE(converted.end, 9);
    QVERIFY(converted.html);
    const EditorSnapshot already{"<b>x</b>", 1, 2, true};
    QCOMPARE(already.asHtml(), already);
  }

  // Each row: records as (text, typing, milliseconds since the previous record), then how many
  // undo steps there are.
  void merging_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("typing");
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<int>("steps");
    QTest::newRow("burst after a tool edit") << QStringList{"T", "Ta", "Tab", "Tabc"}
                                             << QList<int>{0, 1, 1, 1} << QList<int>{0, 200, 200, 200} << 2;
    QTest::newRow("pause of a second") << QStringList{"T", "Ta", "Tab", "Tabc"} << QList<int>{0, 1, 1, 1}
                                       << QList<int>{0, 200, 1000, 200} << 3;
    QTest::newRow("750 ms is a new step")
        << QStringList{"T", "Ta", "Tab"} << QList<int>{0, 1, 1} << QList<int>{0, 200, 750} << 3;
    QTest::newRow("paste of three") << QStringList{"T", "Ta", "Taxyz"} << QList<int>{0, 1, 1}
                                    << QList<int>{0, 200, 100} << 3;
    QTest::newRow("tool edits never merge")
        << QStringList{"T", "Ta", "Tab"} << QList<int>{0, 0, 0} << QList<int>{0, 10, 10} << 3;
  }
  void merging() {
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, typing);
    QFETCH(QList<int>, gaps);
    QFETCH(int, steps);
    qint64 now = 1'000'000;
    EditorHistory history(html(""), [&now] { return now; });
    for (int i = 0; i < texts.size(); ++i) {
      now += gaps[i];
      history.record(html(texts[i]), typing[i] != 0);
    }
    QCOMPARE(history.undoSteps().size(), steps);
    // The burst undoes in one step to the state after the tool edit.
    if (QTest::currentDataTag() == QByteArray("burst after a tool edit")) QCOMPARE(history.undo()->text, "T");
  }

  void undoAndRedo() {
    EditorHistory history(html("a"));
    QVERIFY(!history.undo());
    QVERIFY(!history.redo());
    QCOMPARE(history.current.text, "a");
    history.record(html("ab"));
    history.record({"ab", 0, 1, true});  // only the caret moved
    QCOMPARE(history.undoSteps().size(), 1);
    QCOMPARE(history.current.start, 0);
    QCOMPARE(history.undo()->text, "a");
    QVERIFY(history.canRedo());
    history.record({"a", 0, 0, true});  // a caret move keeps the redo list
    QVERIFY(history.canRedo());
    QCOMPARE(history.redo()->text, "ab");
    history.undo();
    history.record(html("ax"));
    QVERIFY(!history.canRedo());
  }

  void bounds() {
    EditorHistory history(html("0"));
    for (int i = 1; i <= 51; ++i) history.record(html(QString::number(i)));
    QCOMPARE(history.undoSteps().size(), 50);
    QCOMPARE(history.undoSteps().first().text, "1");

    EditorHistory large(html(""));
    for (QChar c : QStringLiteral("abcd")) large.record(html(QString(1'000'000, c)));
    // The undo list holds "", a, b, c: three million characters, so the two oldest go.
    QCOMPARE(large.undoSteps().size(), 2);
    QCOMPARE(large.undoSteps().first().text[0], u'b');
  }
};

QTEST_GUILESS_MAIN(TestEditorHistory)
#include "tst_editor_history.moc"
