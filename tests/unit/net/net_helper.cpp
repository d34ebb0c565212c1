#include "net_helper.h"

#include <QRegularExpression>

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "test_ca.h"

namespace nettest {

VaultHost::VaultHost(engine::BinaryMessenger* hostSide)
    : channel(std::make_unique<engine::MethodChannel>(QStringLiteral("duz.harbek.lyrano/secure_storage"),
                                                      hostSide)) {
  channel->setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    static const QRegularExpression keyShape(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QVariantMap args = call.arguments.toMap();
    const QString key = args.value(QStringLiteral("key")).toString();
    calls.append(call.method + QLatin1Char(' ') + key);
    const qsizetype keyBytes = key.toUtf8().size();
    const bool keyOk = args.value(QStringLiteral("key")).typeId() == QMetaType::QString && keyBytes >= 1 &&
                       keyBytes <= 120 && keyShape.match(key).hasMatch() &&
                       !key.contains(QStringLiteral(".."));
    if (failing || !keyOk) return result.error(errorCode, errorMessage);
    if (call.method == QLatin1String("read")) {
      if (!items.contains(key)) return result.success();
      return result.success(items.value(key));
    }
    if (call.method == QLatin1String("write")) {
      const QVariant value = args.value(QStringLiteral("value"));
      if (value.typeId() != QMetaType::QString || value.toString().toUtf8().size() > 65536)
        return result.error(errorCode, errorMessage);
      items.insert(key, value.toString());
      return result.success();
    }
    if (call.method == QLatin1String("delete")) {
      items.remove(key);
      return result.success();
    }
    result.notImplemented();
  });
}

NetFixture::NetFixture() {
  Deployment deployment;
  deployment.siteOrigin = site.origin();
  deployment.serviceOrigin = service.origin();
  deployment.trustedCaFile = TestCa::instance().caPemPath();
  deployment::setCurrent(deployment);
  host_link::setMessenger(bus.appSide());
}

NetFixture::~NetFixture() { host_link::setMessenger(nullptr); }

}  // namespace nettest
