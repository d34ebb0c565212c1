/*
 * Checks how a proxy setting is turned into what the rest of the program uses: a directive per
 * address, a Qt proxy, a media proxy URL and the process's proxy variables. The table-driven cases
 * work on values alone, covering stored JSON, the choice of directive and the types a host may
 * answer with. The later cases drive the process-wide platform state through a fake host on a
 * message bus, then read the variables back with getenv. That state outlives each case, so a case
 * that changes the config or the host's answer puts it back before the next one runs. The last
 * cases cover leases, which hold back writes to the variables until the work under them has ended.
 */
#include <qcoro/qcorotimer.h>

#include <QtTest>
#include <cstdlib>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/net/platform.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "test_await.h"

// QTest columns travel as QVariant, so addColumn<Json> and QFETCH(Json, ...) need this type
// registered with the meta-type system.
Q_DECLARE_METATYPE(Json)

using test::await;

namespace {

// Unset and empty must stay distinguishable: direct mode writes empty strings, while going back to
// the start-up values removes a variable that was not there.
QString env(const char* name) {
  const char* value = std::getenv(name);
  return value ? QString::fromUtf8(value) : QStringLiteral("<unset>");
}

// The values come out in the order of NativeProxyEnvironment::keys, and repeated() relies on that
// order.
QStringList proxyVariables() {
  QStringList values;
  for (const char* key : NativeProxyEnvironment::keys) values << env(key);
  return values;
}

// Compared by position with proxyVariables(): the first six keys hold the proxy and the last two
// the exceptions. Adding or reordering keys means changing this list too.
QStringList repeated(const QString& proxy, const QString& noProxy) {
  return {proxy, proxy, proxy, proxy, proxy, proxy, noProxy, noProxy};
}

// Goes through parse(), so the values meet the same checks as stored settings and a bad host or
// port throws FormatError here.
NetworkProxyConfig manual(const QString& host, int port, const QString& scope = QStringLiteral("all")) {
  return NetworkProxyConfig::parse(
      Json{{"mode", "manual"}, {"scope", scope.toStdString()}, {"host", host.toStdString()}, {"port", port}});
}

// Expected when manual mode has an unusable host or port; optionError is for an unknown mode or
// scope. The text is compared exactly.
const QString manualError = QStringLiteral("请填写有效的代理主机和端口，不需要 http:// 或账号密码");
const QString optionError = QStringLiteral("代理选项无效");

}  // namespace

// The slots share the deployment, the messenger, the platform config and the environment of one
// process, so their order and what each leaves behind matter.
class ProxyTest : public QObject {
  Q_OBJECT

  engine::MessageBus* bus = nullptr;
  // Created without a parent, unlike the bus, so cleanupTestCase() deletes it by hand.
  engine::MethodChannel* platformHost = nullptr;
  // What the fake host replies to the next "proxy" call. The handler reads it when the call
  // arrives, so a case sets it before refreshing; an invalid QVariant stands for no answer.
  QVariant answer;
  // Makes the host reply with an error, which the caller sees as engine::ChannelError. It wins
  // over answer, so a case must clear it before expecting a value.
  bool hostFails = false;

 private Q_SLOTS:
  // Runs before every other slot. The variables have to be set before the first proxy is applied,
  // because these are the values later cases expect to get back: one present, one absent.
  void initTestCase() {
    // What the process was started with, restored when no proxy is in force.
    ::setenv("HTTP_PROXY", "http://launch:1", 1);
    ::unsetenv("https_proxy");
    // The "updates" rows of directive_data() are built on these hosts: the four patch hosts go
    // through the proxy whatever the path, while the service host does so only for its release
    // files and the site host not at all.
    Deployment deployment;
    deployment.siteOrigin = QStringLiteral("https://site.test");
    deployment.serviceOrigin = QStringLiteral("https://service.test");
    deployment.patch.apiHost = QStringLiteral("api.patch.test");
    deployment.patch.cdnHost = QStringLiteral("cdn.patch.test");
    deployment.patch.downloadHost = QStringLiteral("download.patch.test");
    deployment.patch.storageHost = QStringLiteral("storage.patch.test");
    deployment::setCurrent(deployment);

    bus = new engine::MessageBus(this);
    platformHost = new engine::MethodChannel(QString::fromLatin1(host_link::platform), bus->hostSide());
    // Plays the platform side of the channel. Capturing this lets each case change the reply
    // through answer and hostFails without installing a new handler.
    platformHost->setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
      // Other methods are answered as well, so a call made under another name is not left waiting.
      if (call.method != QLatin1String("proxy")) return result.notImplemented();
      if (hostFails) return result.error(QStringLiteral("platform"), QStringLiteral("不可用"));
      result.success(answer);
    });
    host_link::setMessenger(bus->appSide());
  }

  void cleanupTestCase() {
    // Detached while the host channel still exists, because replacing the messenger first lets
    // calls that are still waiting get their answer.
    host_link::setMessenger(nullptr);
    delete platformHost;
  }

  // An empty error means the row must parse, and the remaining columns are then compared. Rows
  // that must fail leave those columns at their defaults, since parse() does not fetch them.
  void parse_data() {
    QTest::addColumn<Json>("stored");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("authority");
    auto row = [](const char* name, Json stored, QString error, QString mode = {}, QString host = {},
                  qint64 port = 0, QString authority = {}) {
      QTest::newRow(name) << stored << error << mode << host << port << authority;
    };
    // Anything that is not an object counts as empty settings: system mode, no host and port 7890,
    // hence the authority ":7890".
    row("not a map", Json::array({1, 2}), {}, "system", "", 7890, ":7890");
    row("empty map", Json::object(), {}, "system", "", 7890, ":7890");
    row("null members are missing", Json{{"mode", nullptr}, {"port", nullptr}}, {}, "system", "", 7890,
        ":7890");
    row("unknown mode", Json{{"mode", "socks"}}, optionError);
    row("mode not text", Json{{"mode", 1}}, optionError);
    // The scope is checked even in direct mode, unlike the host and port, which are only checked
    // in manual mode.
    row("unknown scope", Json{{"mode", "direct"}, {"scope", "media"}}, optionError);
    row("manual host and port", Json{{"mode", "manual"}, {"host", " proxy.lan "}, {"port", 3128}}, {},
        "manual", "proxy.lan", 3128, "proxy.lan:3128");
    row("port as text", Json{{"mode", "manual"}, {"host", "10.0.0.1"}, {"port", "8080"}}, {}, "manual",
        "10.0.0.1", 8080, "10.0.0.1:8080");
    // A JSON real is refused even when it is whole. The host's channel is more lenient:
    // hostAnswer_data() accepts 8080.0.
    row("port as real", Json{{"mode", "manual"}, {"host", "10.0.0.1"}, {"port", 8080.0}}, manualError);
    // Outside manual mode an unusable port does not fail the parse but becomes 0. Only a missing
    // or null port gets the default 7890.
    row("real port kept outside manual", Json{{"mode", "system"}, {"port", 8080.0}}, {}, "system", "", 0,
        ":0");
    row("port not a number", Json{{"mode", "system"}, {"port", "abc"}}, {}, "system", "", 0, ":0");
    row("port 0", Json{{"mode", "manual"}, {"host", "proxy"}, {"port", 0}}, manualError);
    row("port 65535", Json{{"mode", "manual"}, {"host", "proxy"}, {"port", 65535}}, {}, "manual", "proxy",
        65535, "proxy:65535");
    row("port 65536", Json{{"mode", "manual"}, {"host", "proxy"}, {"port", 65536}}, manualError);
    row("empty host", Json{{"mode", "manual"}, {"host", "  "}, {"port", 80}}, manualError);
    row("host not text", Json{{"mode", "manual"}, {"host", 5}, {"port", 80}}, manualError);
    // 253 characters is the longest host accepted; the next row, one longer, fails.
    row("host of 253", Json{{"mode", "manual"}, {"host", std::string(253, 'a')}, {"port", 80}}, {}, "manual",
        QString(253, u'a'), 80, QString(253, u'a') + ":80");
    row("host of 254", Json{{"mode", "manual"}, {"host", std::string(254, 'a')}, {"port", 80}}, manualError);
    row("scheme in front", Json{{"mode", "manual"}, {"host", "http://proxy"}, {"port", 80}}, manualError);
    row("credentials", Json{{"mode", "manual"}, {"host", "user@proxy"}, {"port", 80}}, manualError);
    // The host is kept as typed and authority() adds the brackets. The next row has them already
    // and they are not doubled, so both give "[::1]:8080".
    row("ipv6", Json{{"mode", "manual"}, {"host", "::1"}, {"port", 8080}}, {}, "manual", "::1", 8080,
        "[::1]:8080");
    row("ipv6 bracketed", Json{{"mode", "manual"}, {"host", "[::1]"}, {"port", 8080}}, {}, "manual", "[::1]",
        8080, "[::1]:8080");
    // A colon is only accepted as part of a real IPv6 address, so "1:2" fails, and so does a port
    // typed into the host field in the next row.
    row("not ipv6", Json{{"mode", "manual"}, {"host", "1:2"}, {"port", 8080}}, manualError);
    row("host:port in host", Json{{"mode", "manual"}, {"host", "proxy:8080"}, {"port", 8080}}, manualError);
    row("unbalanced bracket", Json{{"mode", "manual"}, {"host", "[::1"}, {"port", 8080}}, manualError);
    // Direct mode keeps a host that manual mode would refuse, so switching modes does not lose
    // what was typed. authority() still brackets it as it does an IPv6 address.
    row("bad host outside manual", Json{{"mode", "direct"}, {"host", "http://x"}, {"port", 1}}, {}, "direct",
        "http://x", 1, "[http://x]:1");
  }

  // Both kinds of row share this body. A row that parses although it should fail is caught by the
  // first check; one that throws although it should parse is caught below, where its message is
  // compared with an empty error.
  void parse() {
    QFETCH(Json, stored);
    QFETCH(QString, error);
    try {
      const NetworkProxyConfig config = NetworkProxyConfig::parse(stored);
      QVERIFY2(error.isEmpty(), "parsed although it should fail");
      QFETCH(QString, mode);
      QFETCH(QString, host);
      QFETCH(qint64, port);
      QFETCH(QString, authority);
      QCOMPARE(config.mode, mode);
      QCOMPARE(config.host, host);
      QCOMPARE(config.port, port);
      QCOMPARE(config.authority(), authority);
      // What the settings page stores reads back as the same value.
      const NetworkProxyConfig again = NetworkProxyConfig::parse(config.toJson());
      // Compared in stored form, after trimming and port conversion: " proxy.lan " is stored as
      // "proxy.lan", and a port that became 0 reads back as 0, not as the default 7890.
      QCOMPARE(again.toJson(), config.toJson());
      // A port stored as a real would be refused the next time manual mode is parsed.
      QVERIFY(config.toJson()["port"].is_number_integer());
    } catch (const FormatError& e) {
      QCOMPARE(e.message(), error);
    }
  }

  void directive_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // The two proxies differ so that a result shows which one was chosen: the manual one, or the
    // system's, which also serves addresses outside the "updates" scope.
    const QString viaProxy = QStringLiteral("PROXY 127.0.0.1:8118");
    const QString system = QStringLiteral("PROXY corp:3128");
    const QString direct = QStringLiteral("DIRECT");
    // QTest stores the char pointers as QString, which matches the declared columns. In the rows,
    // "CDN.patch.test" still matches because QUrl lowercases hosts, and the release package
    // matches although its host belongs to no part of the deployment.
    struct Row {
      const char* name;
      const char* mode;
      const char* scope;
      const char* address;
      QString expected;
    } rows[] = {
        {"direct", "direct", "all", "https://site.test/api/v1/posts", direct},
        {"direct, updates scope", "direct", "updates", "https://api.patch.test/", direct},
        {"system", "system", "all", "https://site.test/", system},
        {"system, updates scope", "system", "updates", "https://api.patch.test/", system},
        {"manual all", "manual", "all", "https://site.test/api/v1/posts", viaProxy},
        {"manual all, websocket", "manual", "all", "wss://service.test/chat", viaProxy},
        {"updates: release manifest", "manual", "updates", "https://service.test/updates/macos.json",
         viaProxy},
        {"updates: release package", "manual", "updates", "https://files.example/releases/0.3.6/x.tar.gz",
         viaProxy},
        {"updates: patch api", "manual", "updates", "https://api.patch.test/v1/check", viaProxy},
        {"updates: patch cdn", "manual", "updates", "https://CDN.patch.test/a", viaProxy},
        {"updates: patch download", "manual", "updates", "https://download.patch.test/b", viaProxy},
        {"updates: patch storage", "manual", "updates", "https://storage.patch.test/c", viaProxy},
        {"updates: other address", "manual", "updates", "https://site.test/api/v1/posts", system},
        {"updates: path only similar", "manual", "updates", "https://site.test/updates", system},
        {"updates: websocket", "manual", "updates", "wss://service.test/chat", system},
    };
    for (const Row& r : rows) QTest::newRow(r.name) << r.mode << r.scope << r.address << r.expected;
  }

  void directive() {
    QFETCH(QString, mode);
    QFETCH(QString, scope);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // Every row carries the same valid manual proxy, so the direct and system rows also show that
    // a filled-in host is ignored in those modes.
    const NetworkProxyConfig config = NetworkProxyConfig::parse(Json{
        {"mode", mode.toStdString()}, {"scope", scope.toStdString()}, {"host", "127.0.0.1"}, {"port", 8118}});
    QCOMPARE(config.directive(QUrl(address), QStringLiteral("PROXY corp:3128")), expected);
  }

  // The host's answer arrives as loosely typed values. Whatever cannot be read as a host and port
  // gives DIRECT rather than an error.
  void hostAnswer_data() {
    QTest::addColumn<QVariant>("host");
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QVariant() << QVariant() << "DIRECT";
    QTest::newRow("empty host, port 0") << QVariant("") << QVariant(0) << "DIRECT";
    QTest::newRow("int port") << QVariant("proxy.corp") << QVariant(3128) << "PROXY proxy.corp:3128";
    QTest::newRow("64-bit port") << QVariant("proxy.corp") << QVariant(qlonglong(3128))
                                 << "PROXY proxy.corp:3128";
    QTest::newRow("real whole port") << QVariant("proxy.corp") << QVariant(8080.0) << "PROXY proxy.corp:8080";
    // Only whole numbers count as a port: 8080.0 becomes 8080, while 8080.5 is refused instead of
    // being rounded.
    QTest::newRow("real fraction port") << QVariant("proxy.corp") << QVariant(8080.5) << "DIRECT";
    QTest::newRow("port as text") << QVariant("proxy.corp") << QVariant("8080") << "DIRECT";
    QTest::newRow("port too large") << QVariant("proxy.corp") << QVariant(65536) << "DIRECT";
    // Converting an infinite double to an integer is undefined in C++, so this value has to be
    // turned away before any conversion.
    QTest::newRow("infinite port") << QVariant("proxy.corp") << QVariant(qInf()) << "DIRECT";
    QTest::newRow("ipv6") << QVariant("::1") << QVariant(3128) << "PROXY [::1]:3128";
    QTest::newRow("bracketed ipv6") << QVariant("[::1]") << QVariant(3128) << "PROXY [::1]:3128";
    QTest::newRow("blank in host") << QVariant("proxy corp") << QVariant(3128) << "DIRECT";
    QTest::newRow("host not text") << QVariant(12) << QVariant(3128) << "DIRECT";
  }

  void hostAnswer() {
    QFETCH(QVariant, host);
    QFETCH(QVariant, port);
    QFETCH(QString, expected);
    QCOMPARE(platform::proxyDirective(host, port), expected);
  }

  // The system proxy comes from the host's channel; every change re-applies the patch-updater
  // variables, and a failing channel keeps the previous answer.
  void refreshSystemProxy() {
    // A null value parses to the defaults, which means system mode, so networkProxyFor() below
    // follows the host's answer.
    platform::configureNetworkProxy(Json());
    hostFails = false;
    answer = QVariantMap{{"host", "proxy.corp"}, {"port", 8080.0}};
    await(platform::refreshSystemProxy());
    QCOMPARE(platform::systemDirective(), QStringLiteral("PROXY proxy.corp:8080"));
    QCOMPARE(platform::networkProxyFor(QUrl("https://site.test/")), QStringLiteral("PROXY proxy.corp:8080"));
    QCOMPARE(proxyVariables(), repeated("http://proxy.corp:8080", "localhost,127.0.0.1,::1"));
    QVERIFY(NativeProxyEnvironment::ready());

    hostFails = true;
    QVERIFY_THROWS_EXCEPTION(engine::ChannelError, await(platform::refreshSystemProxy()));
    QCOMPARE(platform::systemDirective(), QStringLiteral("PROXY proxy.corp:8080"));

    hostFails = false;
    answer = QVariant();  // no answer at all: no system proxy
    await(platform::refreshSystemProxy());
    QCOMPARE(platform::systemDirective(), QStringLiteral("DIRECT"));
    // No proxy in system mode gives back what the process started with.
    QCOMPARE(env("HTTP_PROXY"), QStringLiteral("http://launch:1"));
    QCOMPARE(env("https_proxy"), QStringLiteral("<unset>"));

    answer = QVariantMap{{"host", ""}, {"port", 0}};
    await(platform::refreshSystemProxy());
    QCOMPARE(platform::systemDirective(), QStringLiteral("DIRECT"));

    // initializePlatform installs the factory Qt asks for every client with the default proxy.
    answer = QVariantMap{{"host", "proxy.corp"}, {"port", 3128}};
    // The last refresh saw no proxy, so finding proxy.corp:3128 below shows that
    // initializePlatform() brings in the host's new answer without a separate refresh.
    await(platform::initializePlatform());
    const QList<QNetworkProxy> chosen =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl("https://site.test/x")));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0].type(), QNetworkProxy::HttpProxy);
    QCOMPARE(chosen[0].hostName(), QStringLiteral("proxy.corp"));
    QCOMPARE(chosen[0].port(), quint16(3128));
    // Leaves no system proxy in force. environmentValues() counts on this when it expects system
    // mode to bring back the start-up values.
    answer = QVariant();
    await(platform::refreshSystemProxy());
  }

  void configureAndMedia() {
    platform::configureNetworkProxy(manual("::1", 8118).toJson());
    QCOMPARE(platform::networkProxyFor(QUrl("https://site.test/")), QStringLiteral("PROXY [::1]:8118"));
    const QNetworkProxy proxy = platform::qtProxyFor(QUrl("https://site.test/"));
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    // QNetworkProxy takes the bare address, while the directive above and the media URL below need
    // brackets to keep the port apart from the address.
    QCOMPARE(proxy.hostName(), QStringLiteral("::1"));
    QCOMPARE(proxy.port(), quint16(8118));
    QCOMPARE(platform::nativeMediaProxyFor("https://video.example/a.m3u8"),
             QStringLiteral("http://[::1]:8118"));
    // With scope "all" the proxy does not depend on the address, so text that is not a URL gets it
    // too.
    QCOMPARE(platform::nativeMediaProxyFor("not an address"), QStringLiteral("http://[::1]:8118"));

    // A failing parse keeps the config in force.
    QVERIFY_THROWS_EXCEPTION(FormatError, platform::configureNetworkProxy(Json{{"mode", "manual"}}));
    QCOMPARE(platform::networkProxyConfig().host, QStringLiteral("::1"));

    platform::configureNetworkProxy(Json{{"mode", "direct"}});
    QCOMPARE(platform::qtProxyFor(QUrl("https://site.test/")).type(), QNetworkProxy::NoProxy);
    // An empty string, not "DIRECT", is how the media side is told to use no proxy.
    QCOMPARE(platform::nativeMediaProxyFor("https://video.example/a.m3u8"), QString());
    platform::configureNetworkProxy(Json());
  }

  void environmentValues() {
    platform::configureNetworkProxy(Json{{"mode", "direct"}});
    // Direct mode blanks the six proxy variables and sets the two exception variables to "*", so a
    // proxy from the start-up environment no longer applies.
    QCOMPARE(proxyVariables(), repeated("", "*"));
    platform::configureNetworkProxy(manual("10.1.1.1", 3128, "updates").toJson());
    // The scope does not narrow the variables: an "updates" proxy is written the same way as one
    // for all addresses.
    QCOMPARE(proxyVariables(), repeated("http://10.1.1.1:3128", "localhost,127.0.0.1,::1"));
    platform::configureNetworkProxy(Json());  // system mode, no system proxy: back to the start-up values
    QCOMPARE(env("HTTP_PROXY"), QStringLiteral("http://launch:1"));
    QCOMPARE(env("https_proxy"), QStringLiteral("<unset>"));
    QVERIFY(NativeProxyEnvironment::ready());

    // The same values twice are written once: a value changed behind our back stays.
    NativeProxyEnvironment::apply(QStringLiteral("http://p:1"), false);
    ::setenv("http_proxy", "changed", 1);
    NativeProxyEnvironment::apply(QStringLiteral("http://p:1"), false);
    QCOMPARE(env("http_proxy"), QStringLiteral("changed"));
    NativeProxyEnvironment::apply(std::nullopt, false);
  }

  // Writes wait until the last lease ends, and then only the newest one is made: of first:1, no
  // proxy and newest:2, only newest:2 reaches the environment.
  void leaseHoldsWrites() {
    NativeProxyEnvironment::apply(QStringLiteral("http://before:1"), false);
    QCOMPARE(env("HTTPS_PROXY"), QStringLiteral("http://before:1"));
    {
      NativeProxyEnvironment::Lease outer;
      {
        NativeProxyEnvironment::Lease inner;
        NativeProxyEnvironment::apply(QStringLiteral("http://first:1"), false);
        NativeProxyEnvironment::apply(std::nullopt, true);
        QCOMPARE(env("HTTPS_PROXY"), QStringLiteral("http://before:1"));
      }
      // The inner lease has ended but the outer one still counts, so the values applied so far
      // remain pending and the next apply() waits too.
      QCOMPARE(NativeProxyEnvironment::leases(), 1);
      NativeProxyEnvironment::apply(QStringLiteral("http://newest:2"), false);
      QCOMPARE(env("HTTPS_PROXY"), QStringLiteral("http://before:1"));
    }
    QCOMPARE(NativeProxyEnvironment::leases(), 0);
    QCOMPARE(proxyVariables(), repeated("http://newest:2", "localhost,127.0.0.1,::1"));

    // Going back to what is already written during a lease drops the pending change.
    {
      NativeProxyEnvironment::Lease held;
      NativeProxyEnvironment::apply(QStringLiteral("http://other:3"), false);
      NativeProxyEnvironment::apply(QStringLiteral("http://newest:2"), false);
    }
    QCOMPARE(env("HTTPS_PROXY"), QStringLiteral("http://newest:2"));
  }

  // The coroutine form passes the action's value and failure on and writes when it ends.
  void leaseAroundCoroutine() {
    NativeProxyEnvironment::apply(QStringLiteral("http://start:1"), false);
    // Returns 7 only if the variable still has its old value after the coroutine was suspended and
    // resumed; -1 would mean the pending write got through during the wait.
    auto action = []() -> QCoro::Task<int> {
      NativeProxyEnvironment::apply(QStringLiteral("http://during:1"), false);
      QTimer timer;
      timer.start(10);
      co_await timer;
      co_return env("HTTPS_PROXY") == QLatin1String("http://start:1") ? 7 : -1;
    };
    QCOMPARE(await(NativeProxyEnvironment::lease(action)), 7);
    QCOMPARE(env("HTTPS_PROXY"), QStringLiteral("http://during:1"));

    // Throws after a suspension, so the lease has to end by way of the exception. The count must
    // return to 0 and the pending value must still be written, or later changes would be held back
    // for good.
    auto failing = []() -> QCoro::Task<> {
      NativeProxyEnvironment::apply(QStringLiteral("http://failed:1"), false);
      QTimer timer;
      timer.start(1);
      co_await timer;
      throw ApiFailure(502, QStringLiteral("补丁服务不可用"));
    };
    QVERIFY_THROWS_EXCEPTION(ApiFailure, await(NativeProxyEnvironment::lease(failing)));
    QCOMPARE(NativeProxyEnvironment::leases(), 0);
    QCOMPARE(env("HTTPS_PROXY"), QStringLiteral("http://failed:1"));
    NativeProxyEnvironment::apply(std::nullopt, false);
  }

  // Pins texts that users see, so a new clientVersion has to be entered here as well. The true
  // passed to primaryShortcut() adds Shift between Ctrl and the key.
  void constants() {
    QCOMPARE(QString::fromLatin1(platform::clientVersion), QStringLiteral("0.3.5"));
    QCOMPARE(platform::primaryModifierLabel(), QStringLiteral("Ctrl"));
    QCOMPARE(platform::backShortcutLabel(), QStringLiteral("Ctrl+["));
    QCOMPARE(platform::monoFont(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(platform::secureStorageLabel(), QStringLiteral("系统钥匙串"));
    QCOMPARE(platform::primaryShortcut("K", true), QStringLiteral("Ctrl+Shift+K"));
    QCOMPARE(platform::primaryShortcut("["), QStringLiteral("Ctrl+["));
  }
};

// Runs on QCoreApplication, which supplies the event loop the timers and awaited calls need
// without requiring a display.
QTEST_GUILESS_MAIN(ProxyTest)
#include "tst_proxy.moc"
