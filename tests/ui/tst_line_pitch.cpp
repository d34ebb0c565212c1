// Every text component spaces two lines round(factor × size) apart, whatever the face's own line
// spacing (about 1.45 em for Noto Sans CJK): the pitch is measured from the lines as drawn, at two
// sizes each, so that neither a proportional line height nor lines a pixel apart can pass.
#include <QImage>
#include <QQuickItem>
#include <QtTest>
#include <cmath>

#include "look/theme.h"
#include "ui_smoke_helper.h"

namespace {

// The rows of the window's picture inside the item that hold ink (the text is dark on light),
// as the first row of each run of inked rows.
QList<int> lineTops(const QImage& picture, const QQuickItem* item) {
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  QList<int> tops;
  bool inked = false;
  for (int y = std::max(0, int(box.top())); y < std::min(picture.height(), int(box.bottom()) + 2); ++y) {
    bool ink = false;
    for (int x = std::max(0, int(box.left())); x < std::min(picture.width(), int(box.right())) && !ink; ++x)
      ink = qGray(picture.pixel(x, y)) < 110;
    if (ink && !inked) tops << y;
    inked = ink;
  }
  return tops;
}

}  // namespace

class LinePitchTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void pitch_data() {
    QTest::addColumn<QString>("component");
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("factor");
    const QString lines = QStringLiteral("国\\n国\\n国");
    const QString html = QStringLiteral("<p>国<br>国<br>国</p>");
    struct Row {
      const char* name;
      QString qml;
      double factor;
    };
    const QList<Row> rows = {
        {"KitText", "KitText { font.pixelSize: %1; text: '" + lines + "' }", 1.6},
        {"KitText lineSpacing", "KitText { font.pixelSize: %1; lineSpacing: 1.9; text: '" + lines + "' }",
         1.9},
        {"KitText titleLarge", "KitText { role: 'titleLarge'; font.pixelSize: %1; text: '" + lines + "' }",
         1.35},
        {"KitText bodySmall", "KitText { role: 'bodySmall'; font.pixelSize: %1; text: '" + lines + "' }",
         1.5},
        {"KitSelectableText", "KitSelectableText { font.pixelSize: %1; text: '" + lines + "' }", 1.6},
        {"KitTextArea", "KitTextArea { font.pixelSize: %1; text: '" + lines + "' }", 1.65},
        {"RichContent", "RichContent { fontSize: %1; html: '" + html + "' }", 1.85},
        {"RichContent selectable", "RichContent { selectable: true; fontSize: %1; html: '" + html + "' }",
         1.85},
    };
    for (const Row& row : rows)
      for (int size : {14, 20})
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(row.name).arg(size)))
            << row.qml.arg(size) << size << row.factor;
  }
  void pitch() {
    QFETCH(QString, component);
    QFETCH(int, size);
    QFETCH(double, factor);
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(420, 400));
    QString probe = component;
    probe.insert(probe.indexOf(u'{') + 1, QStringLiteral(" objectName: 'probe'; width: 320;"));
    const QByteArray qml =
        "import QtQuick\nimport Lyrano.App\nRectangle {\n  color: 'white'\n"
        "  Item { x: 20; y: 20; width: 360; height: 360\n    " +
        probe.toUtf8() + "\n  }\n}\n";
    QVERIFY(smoke.loadInline(qml));
    QQuickItem* item = smoke.root()->findChild<QQuickItem*>(QStringLiteral("probe"));
    QVERIFY(item);
    QTRY_VERIFY(item->height() > 2 * size && !item->property("loading").toBool());
    QVERIFY(smoke.settle());
    QTest::qWait(50);
    const QList<int> tops = lineTops(smoke.window()->grabWindow(), item);
    const int pitch = int(std::lround(size * factor));
    QVERIFY2(tops.size() == 3, qPrintable(QStringLiteral("lines drawn at %1").arg([&] {
               QStringList l;
               for (int t : tops) l << QString::number(t);
               return l.join(',');
             }())));
    QCOMPARE(tops[1] - tops[0], pitch);
    QCOMPARE(tops[2] - tops[1], pitch);
  }
};

QTEST_MAIN(LinePitchTest)
#include "tst_line_pitch.moc"
