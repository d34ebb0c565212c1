/*
 * Turns QVariant trees into a tagged byte form and back, and frames method calls and their replies
 * in that form. Writer appends to one growing buffer and Reader walks a buffer in the same order,
 * so their two value() methods have to change together. Both recurse into lists and maps and hold
 * the depth to one shared limit. Padding is counted from the start of the buffer, which is why a
 * whole envelope goes through a single Writer or Reader. Malformed input and values without a form
 * end in a CodecError.
 */
#include "engine/codec.h"

#include <QStringDecoder>
#include <cstring>

namespace engine {
namespace {

// These numbers are the bytes on the wire, so changing one breaks whoever still speaks the old
// form. Reader refuses a number that is not listed, such as 5.
enum Type : quint8 {
  Null = 0,
  True = 1,
  False = 2,
  Int32 = 3,
  Int64 = 4,
  Float64 = 6,
  String = 7,
  Bytes = 8,
  List = 12,
  Map = 13,
};

class Writer {
 public:
  QByteArray out;

  void byte(quint8 b) { out.append(char(b)); }
  template <typename T>
  void little(T v) {
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));  // the hosts we build for are little-endian
    out.append(raw, sizeof(T));
  }
  // A length takes one, three or five bytes: 253 is FD, 300 is FE 2C 01 and 70000 is FF 70 11 01
  // 00. The bytes 254 and 255 announce the wider forms, so they cannot be lengths themselves.
  void size(qsizetype n) {
    if (n < 254) {
      byte(quint8(n));
    } else if (n <= 0xffff) {
      byte(254);
      little<quint16>(quint16(n));
    } else if (n <= qsizetype(0xffffffffu)) {
      byte(255);
      little<quint32>(quint32(n));
    } else {
      throw CodecError("value too large to encode");
    }
  }
  // A lone double has its type byte at offset 0, then seven zeros, then its eight bytes from
  // offset 8. Behind the byte of a success envelope the type sits at offset 1 and six zeros
  // follow.
  void align(int to) {
    while (out.size() % to != 0) byte(0);
  }
  void value(const QVariant& v, int depth) {
    // Lists and maps pass depth + 1 to their items, map keys included, so this bounds the
    // recursion.
    if (depth > codec::maxDepth) throw CodecError("value nested too deep to encode");
    switch (v.typeId()) {
      case QMetaType::UnknownType:
      case QMetaType::Nullptr:
        byte(Null);
        return;
      case QMetaType::Bool:
        byte(v.toBool() ? True : False);
        return;
      case QMetaType::Int:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
        // Narrow integers lose their own type: a Short comes back from Reader as an int.
        byte(Int32);
        little<qint32>(qint32(v.toInt()));
        return;
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::Long:
        // A UInt can exceed the signed 32-bit range: 3000000000 goes out as Int64, 7 as Int32.
        integer(v.toLongLong());
        return;
      case QMetaType::ULongLong:
      case QMetaType::ULong: {
        const qulonglong u = v.toULongLong();
        // 9223372036854775807 still passes; one more would turn negative in the cast below.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
          throw CodecError("unsigned integer out of the 64-bit range");
        integer(qint64(u));
        return;
      }
      case QMetaType::Double:
      case QMetaType::Float:
        byte(Float64);
        align(8);
        little<double>(v.toDouble());
        return;
      case QMetaType::QString: {
        const QByteArray utf8 = v.toString().toUtf8();
        byte(String);
        // The length counts UTF-8 bytes, not characters. A null QString is written as empty text,
        // not as Null.
        size(utf8.size());
        out.append(utf8);
        return;
      }
      case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        byte(Bytes);
        size(bytes.size());
        out.append(bytes);
        return;
      }
      case QMetaType::QVariantList:
      case QMetaType::QStringList: {
        const QVariantList list = v.toList();
        byte(List);
        size(list.size());
        for (const QVariant& item : list) value(item, depth + 1);
        return;
      }
      case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        byte(Map);
        size(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
          value(it.key(), depth + 1);
          value(it.value(), depth + 1);
        }
        return;
      }
      case QMetaType::QVariantHash: {
        // A hash has no fixed order, so equal hashes may give different bytes. Reader gives back a
        // QVariantMap for both kinds.
        const QVariantHash map = v.toHash();
        byte(Map);
        size(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
          value(it.key(), depth + 1);
          value(it.value(), depth + 1);
        }
        return;
      }
      default:
        throw CodecError(std::string("type cannot be encoded: ") + v.typeName());
    }
  }
  void integer(qint64 n) {
    // The narrowest form that holds the value, as a reader on the other side expects.
    if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()) {
      byte(Int32);
      little<qint32>(qint32(n));
    } else {
      byte(Int64);
      little<qint64>(n);
    }
  }
};

class Reader {
 public:
  explicit Reader(const QByteArray& bytes) : data(bytes) {}

  bool atEnd() const { return pos == data.size(); }

  quint8 byte() {
    need(1);
    return quint8(data[pos++]);
  }
  template <typename T>
  T little() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, data.constData() + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }
  qsizetype size() {
    const quint8 b = byte();
    if (b < 254) return b;
    if (b == 254) return little<quint16>();
    return qsizetype(little<quint32>());
  }
  void align(int to) {
    const qsizetype mod = pos % to;
    if (mod) {
      need(to - mod);
      pos += to - mod;
    }
  }
  QByteArray take(qsizetype n) {
    need(n);
    QByteArray out = data.mid(pos, n);
    pos += n;
    return out;
  }
  // A count of items must leave at least one byte per item in the buffer.
  qsizetype count() {
    const qsizetype n = size();
    // Tested before value() reserves the list, so a count of 4294967295 in a short message fails
    // here instead of asking for that much memory.
    if (n > data.size() - pos) throw CodecError("malformed message: count past the end");
    return n;
  }

  QVariant value(int depth) {
    if (depth > codec::maxDepth) throw CodecError("malformed message: nested too deep");
    const quint8 type = byte();
    switch (type) {
      case Null:
        return {};
      case True:
        return true;
      case False:
        return false;
      case Int32:
        return int(little<qint32>());
      case Int64:
        return qlonglong(little<qint64>());
      case Float64:
        align(8);
        return little<double>();
      case String: {
        const QByteArray utf8 = take(size());
        // A leading U+FEFF is part of the text, not a byte-order mark to drop.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return QString(decoder(utf8));
      }
      case Bytes:
        return take(size());
      case List: {
        const qsizetype n = count();
        QVariantList list;
        list.reserve(n);
        for (qsizetype i = 0; i < n; ++i) list.append(value(depth + 1));
        return list;
      }
      case Map: {
        const qsizetype n = count();
        QVariantMap map;
        for (qsizetype i = 0; i < n; ++i) {
          const QVariant key = value(depth + 1);
          if (key.typeId() != QMetaType::QString) throw CodecError("malformed message: map key is not text");
          // A repeated key replaces the earlier entry, so the last one wins.
          map.insert(key.toString(), value(depth + 1));
        }
        return map;
      }
      default:
        throw CodecError("malformed message: unknown type byte " + std::to_string(type));
    }
  }

 private:
  void need(qsizetype n) {
    // Comparing n with what is left, rather than adding it to pos, leaves no sum that could
    // overflow. Every read of data passes this test first.
    if (n < 0 || n > data.size() - pos) throw CodecError("malformed message: truncated");
  }
  // Only a reference: the array given to the constructor must outlive the Reader.
  const QByteArray& data;
  qsizetype pos = 0;
};

}  // namespace

namespace codec {

QByteArray encode(const QVariant& value) {
  Writer w;
  w.value(value, 0);
  return w.out;
}

QVariant decode(const QByteArray& bytes) {
  Reader r(bytes);
  QVariant v = r.value(0);
  // The Int32 value 7 is the five bytes 03 07 00 00 00; with a sixth byte behind them the message
  // is refused.
  if (!r.atEnd()) throw CodecError("malformed message: bytes after the value");
  return v;
}

}  // namespace codec

namespace envelope {

// The two values stand back to back with no count or separator. Method "go" with null arguments
// gives 07 02 67 6F 00.
QByteArray encodeCall(const MethodCall& call) {
  Writer w;
  w.value(call.method, 0);
  w.value(call.arguments, 0);
  return w.out;
}

MethodCall decodeCall(const QByteArray& bytes) {
  Reader r(bytes);
  const QVariant method = r.value(0);
  if (method.typeId() != QMetaType::QString) throw CodecError("malformed call: method is not text");
  QVariant arguments = r.value(0);
  if (!r.atEnd()) throw CodecError("malformed call: bytes after the arguments");
  return {method.toString(), arguments};
}

QByteArray encodeSuccess(const QVariant& value) {
  Writer w;
  // This byte keeps even a null success non-empty (00 00), because decodeReply takes an empty
  // answer to mean that the method is not implemented.
  w.byte(0);
  w.value(value, 0);
  return w.out;
}

QByteArray encodeError(const QString& code, const QString& message, const QVariant& details) {
  Writer w;
  w.byte(1);
  w.value(code, 0);
  // A null message becomes Null rather than empty text, so decodeReply can give back a null
  // string; it accepts both forms.
  w.value(message.isNull() ? QVariant() : QVariant(message), 0);
  w.value(details, 0);
  return w.out;
}

MethodReply decodeReply(const QByteArray& bytes) {
  MethodReply reply;
  if (bytes.isEmpty()) return reply;  // not implemented
  Reader r(bytes);
  const quint8 kind = r.byte();
  if (kind == 0) {
    reply.kind = MethodReply::Kind::Success;
    reply.value = r.value(0);
  } else if (kind == 1) {
    reply.kind = MethodReply::Kind::Error;
    const QVariant code = r.value(0);
    const QVariant message = r.value(0);
    if (code.typeId() != QMetaType::QString) throw CodecError("malformed reply: error code is not text");
    if (message.isValid() && message.typeId() != QMetaType::QString)
      throw CodecError("malformed reply: error message is not text");
    reply.code = code.toString();
    reply.message = message.toString();
    reply.details = r.value(0);
  } else {
    throw CodecError("malformed reply: unknown envelope");
  }
  if (!r.atEnd()) throw CodecError("malformed reply: bytes after the value");
  return reply;
}

}  // namespace envelope
}  // namespace engine
