#pragma once
// The standard method codec: the one binary form in which every message crosses between the host
// and App. Values are QVariant holding one of: invalid (null), bool, int (32-bit), qlonglong
// (64-bit), double, QString (UTF-8 on the wire), QByteArray (byte buffer), QVariantList, QVariantMap
// (keys are text; a map with any other key type is refused when decoding).
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace engine {

// A message that cannot be decoded (truncated, unknown type byte, size past the end, nesting too
// deep, a map key that is not text) or a value that cannot be encoded.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace codec {
inline constexpr int maxDepth = 64;
QByteArray encode(const QVariant& value);
// Decodes exactly one value filling the whole buffer; throws CodecError otherwise.
QVariant decode(const QByteArray& bytes);
}  // namespace codec

struct MethodCall {
  QString method;
  QVariant arguments;
};

// The outcome of one method call as the caller sees it.
struct MethodReply {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  QVariant value;    // Success
  QString code;      // Error
  QString message;   // Error (may be empty)
  QVariant details;  // Error
  bool ok() const { return kind == Kind::Success; }
};

namespace envelope {
QByteArray encodeCall(const MethodCall& call);
MethodCall decodeCall(const QByteArray& bytes);  // throws CodecError
QByteArray encodeSuccess(const QVariant& value);
QByteArray encodeError(const QString& code, const QString& message, const QVariant& details = {});
// An empty buffer is the not-implemented reply.
MethodReply decodeReply(const QByteArray& bytes);  // throws CodecError
}  // namespace envelope

}  // namespace engine
