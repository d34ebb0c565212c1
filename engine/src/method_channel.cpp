/*
 * Puts method calls and their replies on top of the byte messenger, with callbacks or coroutines
 * on the calling side. A call is encoded, sent under the channel's name, decoded by the peer's
 * handler and answered through a MethodResult. Codec failures on either side become error replies
 * with the code "codec", so they reach the caller along the same path as other errors. The
 * coroutine forms are built on invokeMethod.
 */
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QTimer>
#include <coroutine>
#include <optional>
#include <utility>

namespace engine {

struct MethodResult::State {
  BinaryMessenger::Reply reply;
  bool done = false;
  void answer(const QByteArray& bytes) {
    // The first answer wins; later ones are dropped without a sign to the handler.
    if (done) return;
    done = true;
    if (reply) reply(bytes);
  }
  // When the last holder lets go without having answered, the caller gets "not implemented"
  // instead of waiting on.
  ~State() { answer(QByteArray()); }
};

MethodResult::MethodResult(BinaryMessenger::Reply reply) : state(std::make_shared<State>()) {
  state->reply = std::move(reply);
}

void MethodResult::success(const QVariant& value) {
  QByteArray bytes;
  try {
    bytes = envelope::encodeSuccess(value);
  } catch (const CodecError& e) {
    // A result that cannot be encoded still has to answer, or the caller would be told that the
    // method is not implemented.
    bytes = envelope::encodeError("codec", QString::fromUtf8(e.what()));
  }
  state->answer(bytes);
}

void MethodResult::error(const QString& code, const QString& message, const QVariant& details) {
  QByteArray bytes;
  try {
    bytes = envelope::encodeError(code, message, details);
  } catch (const CodecError&) {
    // Details can hold a type that has no encoding; the code and message are sent without them.
    bytes = envelope::encodeError(code, message);
  }
  state->answer(bytes);
}

void MethodResult::notImplemented() { state->answer(QByteArray()); }

bool MethodResult::answered() const { return state->done; }

MethodChannel::MethodChannel(QString name, BinaryMessenger* m)
    : channelName(std::move(name)), messenger(m), alive(std::make_shared<bool>(true)) {}

MethodChannel::~MethodChannel() { *alive = false; }

void MethodChannel::setMethodCallHandler(Handler handler) {
  if (!handler) {
    messenger->setMessageHandler(channelName, {});
    return;
  }
  // The lambda holds the handler and nothing of this channel, so the registration outlasts the
  // channel object until it is replaced or removed with an empty handler.
  messenger->setMessageHandler(channelName,
                               [handler](const QByteArray& message, BinaryMessenger::Reply reply) {
                                 MethodResult result(std::move(reply));
                                 MethodCall call;
                                 try {
                                   call = envelope::decodeCall(message);
                                 } catch (const CodecError& e) {
                                   result.error("codec", QString::fromUtf8(e.what()));
                                   return;
                                 }
                                 // A handler that answers later must keep the result's shared
                                 // state; if it does not, the state ends with this call and
                                 // answers for it.
                                 handler(call, result);
                               });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 std::function<void(const MethodReply&)> done) {
  QByteArray message;
  try {
    message = envelope::encodeCall({method, arguments});
  } catch (const CodecError& e) {
    if (done) {
      MethodReply failed;
      failed.kind = MethodReply::Kind::Error;
      failed.code = "codec";
      failed.message = QString::fromUtf8(e.what());
      // Posted rather than called, so that done does not run inside invokeMethod, just as with a
      // real reply. Without a done callback the failure is dropped.
      QTimer::singleShot(0, QCoreApplication::instance(), [done, failed] { done(failed); });
    }
    return;
  }
  if (!done) {
    messenger->send(channelName, message);
    return;
  }
  messenger->send(channelName, message, [done](const QByteArray& bytes) {
    MethodReply reply;
    try {
      reply = envelope::decodeReply(bytes);
    } catch (const CodecError& e) {
      reply.kind = MethodReply::Kind::Error;
      reply.code = "codec";
      reply.message = QString::fromUtf8(e.what());
    }
    done(reply);
  });
}

namespace {
// Hands one reply straight to the coroutine waiting for it. The messenger already delivers replies
// at a later turn of the event loop, so resuming here re-enters no caller; a second queued hop
// would leave the caller suspended when whoever delivers the last replies (a bus about to go, a
// process ending) turns the loop no further.
struct PendingReply {
  std::optional<MethodReply> reply;
  std::coroutine_handle<> waiting;

  void arrive(const MethodReply& answer) {
    reply = answer;
    // The handle is cleared before resuming, so a second arrival cannot resume the coroutine
    // again.
    if (auto handle = std::exchange(waiting, {})) handle.resume();
  }
  struct Awaiter {
    std::shared_ptr<PendingReply> pending;
    // A reply that came before the wait began is taken at once, without suspending.
    bool await_ready() const noexcept { return pending->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiting = handle; }
    MethodReply await_resume() const { return *pending->reply; }
  };
};
}  // namespace

QCoro::Task<MethodReply> MethodChannel::call(const QString& method, const QVariant& arguments) {
  auto pending = std::make_shared<PendingReply>();
  // The callback holds no ownership: once the coroutine's frame is gone, the lock fails and a late
  // reply is dropped. While arrive runs, the locked pointer keeps the state alive even if the
  // resumed coroutine finishes and releases its own.
  std::weak_ptr<PendingReply> weak = pending;
  invokeMethod(method, arguments, [weak](const MethodReply& reply) {
    if (auto p = weak.lock()) p->arrive(reply);
  });
  PendingReply::Awaiter arrival{pending};
  co_return co_await arrival;
}

QCoro::Task<QVariant> MethodChannel::invoke(const QString& method, const QVariant& arguments) {
  // Copied before the wait: the caller's strings may be gone when the reply arrives.
  const QString name = channelName;
  const QString called = method;
  const MethodReply reply = co_await call(called, arguments);
  switch (reply.kind) {
    case MethodReply::Kind::Success:
      co_return reply.value;
    case MethodReply::Kind::Error:
      throw ChannelError(reply.code, reply.message, reply.details);
    case MethodReply::Kind::NotImplemented:
      break;
  }
  // Reached only for NotImplemented, which covers a channel without a handler as well as a handler
  // that never answered.
  throw MissingHandler(QStringLiteral("No implementation found for method ") + called +
                       QStringLiteral(" on channel ") + name);
}

}  // namespace engine
