#include <QtTest>

#include "engine/codec.h"

using namespace engine;

class CodecTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void roundTrip_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    QTest::newRow("int32") << QVariant(int(-123456));
    QTest::newRow("int64") << QVariant(qlonglong(1) << 40);
    QTest::newRow("double") << QVariant(2.0);
    QTest::newRow("text") << QVariant(QStringLiteral("墨舍 ✦ \u0000 end"));
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a"), QVariant(), 2.5});
    QTest::newRow("map") << QVariant(QVariantMap{{"uid", 7}, {"nested", QVariantMap{{"k", QVariantList{true}}}}});
    QTest::newRow("long text") << QVariant(QString(70000, QChar('x')));
  }
  void roundTrip() {
    QFETCH(QVariant, value);
    const QVariant back = codec::decode(codec::encode(value));
    QCOMPARE(back, value);
    QCOMPARE(back.typeId(), value.typeId());
  }
};

QTEST_GUILESS_MAIN(CodecTest)
#include "tst_codec.moc"
