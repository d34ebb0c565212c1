/*
 * Runs method calls over an in-process message bus, with a core application and no GUI. A channel
 * made on one side of the bus reaches the channel of the same name on the other side, whose
 * handler answers through the result object it receives. Delivery waits for the event loop, so the
 * tests spin it with QTRY macros or await before they look at an answer. The last test uses the
 * same bus to check how the plugin registry hands out its registrars.
 */
#include <qcoro/qcorotask.h>
#include <QtTest>

#include "test_await.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

using namespace engine;

using test::await;

class ChannelsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void callsCrossInOrderAndAnswer() {
    // Locals are destroyed in reverse order, so the bus outlives the channels built on its two
    // sides.
    MessageBus bus;
    MethodChannel host("test/echo", bus.hostSide());
    MethodChannel app("test/echo", bus.appSide());
    QStringList seen;
    host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
      seen << call.method;
      if (call.method == "echo")
        result.success(call.arguments);
      else if (call.method == "fail")
        result.error("oops", "失败", QVariantMap{{"n", 1}});
      else
        result.notImplemented();
    });
    QStringList replies;
    for (const char* m : {"echo", "fail", "other"})
      app.invokeMethod(m, QVariantMap{{"m", m}}, [&](const MethodReply& r) { replies << r.code; });
    QVERIFY(seen.isEmpty());  // delivery is queued, never re-entrant
    // Spins the event loop until all three answers are in; the lambdas write to locals by
    // reference, so the calls must be over before this function returns.
    QTRY_COMPARE(replies.size(), 3);
    QCOMPARE(seen, (QStringList{"echo", "fail", "other"}));
    // Only the error reply carries a code: success and not-implemented both leave it empty.
    QCOMPARE(replies, (QStringList{"", "oops", ""}));
  }

  void coroutineInvoke() {
    MessageBus bus;
    MethodChannel host("test/c", bus.hostSide());
    MethodChannel app("test/c", bus.appSide());
    host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
      if (call.method == "twice")
        result.success(call.arguments.toInt() * 2);
      else if (call.method == "fail")
        result.error("secure_storage", "不可用");
    });
    QCOMPARE(await(app.invoke("twice", 21)).toInt(), 42);
    try {
      // An error reply surfaces as a ChannelError thrown out of the await, with the handler's code
      // and message intact.
      await(app.invoke("fail"));
      QFAIL("no error");
    } catch (const ChannelError& e) {
      QCOMPARE(e.code, QStringLiteral("secure_storage"));
      QCOMPARE(e.message, QStringLiteral("不可用"));
    }
    // A handler that drops its result unanswered answers not-implemented.
    QVERIFY_THROWS_EXCEPTION(MissingHandler, await(app.invoke("silent")));
    // No handler at all on a channel.
    MethodChannel nobody("test/none", bus.appSide());
    QVERIFY_THROWS_EXCEPTION(MissingHandler, await(nobody.invoke("x")));
  }

  void bothDirections() {
    MessageBus bus;
    MethodChannel host("test/n", bus.hostSide());
    MethodChannel app("test/n", bus.appSide());
    QString opened;
    app.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
      opened = call.method;
      result.success();
    });
    host.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success("host"); });
    host.invokeMethod("opened", QVariantMap{{"key", "k"}});
    QTRY_COMPARE(opened, QStringLiteral("opened"));
    QCOMPARE(await(app.invoke("status")).toString(), QStringLiteral("host"));
  }

  void malformedMessageGetsCodecError() {
    MessageBus bus;
    MethodChannel host("test/m", bus.hostSide());
    bool called = false;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult r) {
      called = true;
      r.success();
    });
    QByteArray reply;
    bool answered = false;
    // Sent through the raw messenger because a channel would encode a valid call. Byte 07
    // announces text and ff a four-byte size, but the message ends there.
    bus.appSide()->send("test/m", QByteArray::fromHex("07ff"), [&](const QByteArray& r) {
      reply = r;
      answered = true;
    });
    // Waits on a flag and not on the reply's content, since an empty reply is a valid answer
    // meaning not implemented.
    QTRY_VERIFY(answered);
    QVERIFY(!called);
    QCOMPARE(envelope::decodeReply(reply).code, QStringLiteral("codec"));
  }

  void registryKeepsOrderAndIdentity() {
    MessageBus bus;
    PluginRegistry registry(bus.hostSide());
    PluginRegistrar* a = registry.registrarFor("A");
    registry.registrarFor("B");
    // Asking again must return the pointer handed out before B was added, and must not list A
    // twice.
    QCOMPARE(registry.registrarFor("A"), a);
    QCOMPARE(registry.keys(), (QStringList{"A", "B"}));
    QCOMPARE(a->messenger(), bus.hostSide());
  }
};

QTEST_GUILESS_MAIN(ChannelsTest)
#include "tst_channels.moc"
