// Mutation run over the codec's decoders: whatever the bytes, decoding either gives a value that
// encodes again or refuses with CodecError; it never crashes or reads out of bounds (ASan watches).
#include <QtTest>
#include <random>

#include "engine/codec.h"

using namespace engine;

class CodecFuzz : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void mutations() {
    const QList<QByteArray> seeds = {
        codec::encode(QVariantMap{{"uid", 7},
                                  {"enabled", true},
                                  {"origin", "https://x"},
                                  {"preferences", QVariantMap{{"chat", false}}},
                                  {"cursors", QVariantList{1, qlonglong(1) << 40, 2.5}}}),
        envelope::encodeCall({"show", QVariantMap{{"title", "岚帆"}, {"body", QByteArray(300, 'b')}}}),
        envelope::encodeError("secure_storage", "系统钥匙串暂不可用", QVariantList{QVariant()}),
    };
    std::mt19937 random(20261221);  // fixed: the run is the same every time
    const int rounds = qEnvironmentVariableIntValue("LYRANO_FUZZ_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("LYRANO_FUZZ_ROUNDS")
                           : 200000;
    int decoded = 0;
    for (int i = 0; i < rounds; ++i) {
      QByteArray bytes = seeds[i % seeds.size()];
      const int edits = 1 + int(random() % 4);
      for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const int at = int(random() % bytes.size());
        switch (random() % 4) {
          case 0:
            bytes[at] = char(random());
            break;
          case 1:
            bytes.truncate(at);
            break;
          case 2:
            bytes.insert(at, char(random()));
            break;
          case 3:
            bytes.remove(at, 1 + int(random() % 8));
            break;
        }
      }
      for (int form = 0; form < 3; ++form) {
        try {
          if (form == 0) codec::encode(codec::decode(bytes));
          if (form == 1) envelope::decodeCall(bytes);
          if (form == 2) envelope::decodeReply(bytes);
          ++decoded;
        } catch (const CodecError&) {
        }
      }
    }
    QVERIFY(decoded > 0);
  }
};

QTEST_GUILESS_MAIN(CodecFuzz)
#include "tst_codec_fuzz.moc"
