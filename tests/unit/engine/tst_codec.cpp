/*
 * Checks the binary codec and the call and reply envelopes built on it, without a bus or channel.
 * Values go through encode and decode and must come back with the same value and type, while a
 * second table pins the exact bytes so that both directions cannot drift together unnoticed.
 * Broken input must end in a CodecError, not in a partial value. Each table method ending in _data
 * feeds the test method of the same name, one run per row.
 */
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
    QTest::newRow("int64 min") << QVariant(std::numeric_limits<qlonglong>::min());
    // A whole number held as a double must not come back as an integer.
    QTest::newRow("double whole") << QVariant(2.0);
    QTest::newRow("double nan-free") << QVariant(-0.125);
    QTest::newRow("text") << QVariant(QStringLiteral("墨舍 ✦ end"));
    // The explicit length 3 keeps the NUL and the b after it; without it the text would end at the
    // NUL.
    QTest::newRow("text with NUL") << QVariant(QString::fromUtf8("a\0b", 3));
    QTest::newRow("empty text") << QVariant(QString(""));
    // U+FEFF doubles as a byte order mark, which a UTF-8 decoder may strip; here it is part of the
    // text and has to survive.
    QTest::newRow("leading U+FEFF") << QVariant(QStringLiteral("\uFEFFvalue"));
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a"), QVariant(), 2.5});
    QTest::newRow("map") << QVariant(
        QVariantMap{{"uid", 7}, {"nested", QVariantMap{{"k", QVariantList{true}}}}});
    // 254 is fe in hex, the byte that introduces a two-byte size, so this is the first length that
    // cannot be written as a single size byte. The 70000-byte row exceeds 65535 and needs the
    // four-byte size.
    QTest::newRow("254-byte text") << QVariant(QString(254, QChar('x')));
    QTest::newRow("70000-byte text") << QVariant(QString(70000, QChar('x')));
    QTest::newRow("1 MiB bytes") << QVariant(QByteArray(1 << 20, 'z'));
  }
  void roundTrip() {
    QFETCH(QVariant, value);
    const QVariant back = codec::decode(codec::encode(value));
    QCOMPARE(back, value);
    // QVariant equality converts between numeric types, so an int 2 equals a double 2.0; only the
    // type id shows that the type was kept.
    QCOMPARE(back.typeId(), value.typeId());
  }

  // The wire form others speak: type byte, size, little-endian numbers, doubles aligned to 8.
  void wireForm_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("null") << QVariant() << QByteArray::fromHex("00");
    QTest::newRow("int32") << QVariant(1) << QByteArray::fromHex("0301000000");
    QTest::newRow("int64") << QVariant(qlonglong(1) << 32) << QByteArray::fromHex("040000000001000000");
    // The type byte sits at offset 0, so seven zero bytes follow to bring the eight-byte number to
    // offset 8: 16 bytes in all.
    QTest::newRow("double") << QVariant(1.0) << QByteArray::fromHex("0600000000000000000000000000f03f");
    QTest::newRow("text") << QVariant(QStringLiteral("hi"))
                          << QByteArray::fromHex("02").prepend('\x07') + "hi";
    // 300 is 0x012c, written after the fe marker with the low byte first as 2c 01.
    QTest::newRow("300-byte size") << QVariant(QByteArray(300, 'a'))
                                   << QByteArray::fromHex("08fe2c01") + QByteArray(300, 'a');
    // Reads as map, one entry, text of size 1, the letter a, then 01 for true.
    QTest::newRow("map") << QVariant(QVariantMap{{"a", true}})
                         << QByteArray::fromHex(
                                "0d01070161"
                                "01");
  }
  void wireForm() {
    QFETCH(QVariant, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(codec::encode(value).toHex(), bytes.toHex());
  }

  void malformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown type") << QByteArray::fromHex("63");
    QTest::newRow("typed list we do not speak") << QByteArray::fromHex("0900");
    QTest::newRow("truncated int32") << QByteArray::fromHex("030100");
    QTest::newRow("truncated int64") << QByteArray::fromHex("0401020304");
    QTest::newRow("truncated double padding") << QByteArray::fromHex("060000");
    QTest::newRow("text size past end") << QByteArray::fromHex("0705616263");
    QTest::newRow("two-byte size truncated") << QByteArray::fromHex("07fe01");
    // Claims 4294967295 bytes with none following, so the size has to be checked against what is
    // left before it is used.
    QTest::newRow("four-byte size huge") << QByteArray::fromHex("08ffffffffff");
    // Promises five elements but holds three nulls.
    QTest::newRow("list count past end") << QByteArray::fromHex("0c05000000");
    // A count of 2147483647 with one byte behind it must be refused, not used to reserve memory.
    QTest::newRow("list count huge") << QByteArray::fromHex("0cffffffff7f00");
    QTest::newRow("map value missing") << QByteArray::fromHex("0d01070161");
    // The entry is otherwise complete, an int32 key 1 with the value true, so only the key's type
    // can cause the refusal.
    QTest::newRow("map key not text") << QByteArray::fromHex("0d01030100000001");
    // The first byte is a complete null; decode must consume the whole input, so the second one is
    // an error.
    QTest::newRow("trailing bytes") << QByteArray::fromHex("0000");
    QByteArray deep;
    // Builds 200 lists of one element each around a null. The bytes are well formed, so only a
    // limit on nesting depth refuses them.
    for (int i = 0; i < 200; ++i) deep += QByteArray::fromHex("0c01");
    deep += QByteArray::fromHex("00");
    QTest::newRow("nested too deep") << deep;
  }
  void malformed() {
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(CodecError, codec::decode(bytes));
  }

  void envelopes() {
    const MethodCall call = envelope::decodeCall(envelope::encodeCall({"write", QVariantMap{{"key", "k"}}}));
    QCOMPARE(call.method, QStringLiteral("write"));
    QCOMPARE(call.arguments.toMap().value("key").toString(), QStringLiteral("k"));

    const MethodReply ok = envelope::decodeReply(envelope::encodeSuccess(42));
    QVERIFY(ok.ok());
    QCOMPARE(ok.value.toInt(), 42);

    const MethodReply error = envelope::decodeReply(envelope::encodeError("secure_storage", "锁定", {}));
    QCOMPARE(error.kind, MethodReply::Kind::Error);
    QCOMPARE(error.code, QStringLiteral("secure_storage"));
    QCOMPARE(error.message, QStringLiteral("锁定"));
    QVERIFY(!error.details.isValid());

    // Empty bytes are an error to codec::decode, but as a reply envelope they mean that nobody
    // implemented the method.
    QCOMPARE(envelope::decodeReply({}).kind, MethodReply::Kind::NotImplemented);
    QVERIFY_THROWS_EXCEPTION(CodecError, envelope::decodeReply(QByteArray::fromHex("02")));
    // A success envelope is not a call, so feeding one to decodeCall must throw and not yield a
    // call with an odd method name.
    QVERIFY_THROWS_EXCEPTION(CodecError, envelope::decodeCall(envelope::encodeSuccess(1)));
  }

  void unencodable() {
    QVERIFY_THROWS_EXCEPTION(CodecError, codec::encode(QVariant(QDateTime::currentDateTime())));
  }
};

QTEST_GUILESS_MAIN(CodecTest)
#include "tst_codec.moc"
