/*
 * Runs a small web inside the test process and swaps the page and translation services for
 * predictable ones. A lookup handed to the transport turns a test host name into a loopback
 * address; the listener there ends TLS with a certificate made on first use and relays bytes both
 * ways to a plain backend. A second kind of listener sends no reply and only records the requested
 * server name. Build PublicWeb first and call serve() for a name before a transport looks it up,
 * since an unserved name resolves to an empty list. A failed certificate step or port search ends
 * the process through qFatal.
 */
#include "ai_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "core/config/deployment.h"
#include "fake_deployment.h"
#include "test_ca.h"

namespace aitest {

namespace {

// Relative file names in the arguments resolve against `dir`. The channels are merged so that the
// fatal message carries what openssl printed to stderr. A missing program, a run over 60 seconds
// and a non-zero exit code all abort the test program.
void openssl(const QString& dir, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(dir);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    qFatal("openssl %s failed: %s", qPrintable(arguments.join(' ')), process.readAll().constData());
}

// A certificate for *.example.com signed by the test CA, made once per process.
QSslConfiguration frontConfiguration() {
  // The static initialiser runs the two openssl commands on the first call; later connections
  // reuse the finished configuration.
  static const QSslConfiguration made = [] {
    static QTemporaryDir dir;
    // The CA's private key is expected as ca.key beside its PEM file; the signing step below
    // depends on that layout.
    const QString caDir = QFileInfo(TestCa::instance().caPemPath()).absolutePath();
    QFile ext(dir.path() + QStringLiteral("/front.ext"));
    if (!ext.open(QIODevice::WriteOnly)) qFatal("front.ext");
    ext.write(
        "basicConstraints = critical, CA:FALSE\nextendedKeyUsage = serverAuth\n"
        "subjectAltName = DNS:*.example.com, DNS:example.com, DNS:*.video.example.com\n");
    // Closing flushes the text to disk before the openssl process reads it.
    ext.close();
    // -nodes leaves the key unencrypted, so QSslKey can load it below without a passphrase.
    openssl(dir.path(), {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("front.key"),
                         QStringLiteral("-out"), QStringLiteral("front.csr"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=example.com")});
    // The alternative names come in through -extfile at signing time, because the request made
    // above doesn't contain them.
    openssl(dir.path(),
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("front.csr"), QStringLiteral("-CA"), TestCa::instance().caPemPath(),
             QStringLiteral("-CAkey"), caDir + QStringLiteral("/ca.key"), QStringLiteral("-set_serial"),
             QStringLiteral("7"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
             QStringLiteral("front.ext"), QStringLiteral("-out"), QStringLiteral("front.pem")});
    QFile cert(dir.path() + QStringLiteral("/front.pem"));
    QFile key(dir.path() + QStringLiteral("/front.key"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) qFatal("front certificate");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The server's own certificate has to come first, followed by its issuer.
    tls.setLocalCertificateChain({QSslCertificate(cert.readAll()), TestCa::instance().caCertificate()});
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    // The front doesn't ask clients for a certificate. Clients still verify the front by their own
    // settings.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
  }();
  return made;
}

// Each attempt draws a new address, so a clash with another listener is solved by moving on. On
// success `bound` holds the address in use.
void listenOn443(QTcpServer& server, QHostAddress& bound) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    bound = freshLoopback();
    if (server.listen(bound, 443)) return;
  }
  qFatal("cannot listen on a loopback address at port 443");
}

}  // namespace

QHostAddress freshLoopback() {
  auto* random = QRandomGenerator::global();
  return QHostAddress(quint32((127u << 24) | (random->bounded(1, 255) << 16) |
                              (random->bounded(0, 255) << 8) | random->bounded(2, 254)));
}

TlsFront::TlsFront(quint16 backendPort) : backend(backendPort) { listenOn443(*this, bound); }

// `bound` is set before the attempt, so address() returns `on` even when listen() fails.
TlsFront::TlsFront(quint16 backendPort, const QHostAddress& on) : backend(backendPort), bound(on) {
  listen(on, 443);
}

// Pairs each accepted socket with one to the backend and copies data between them by signals
// alone. The handlers are connected before the handshake starts, so no signal is missed.
void TlsFront::incomingConnection(qintptr descriptor) {
  auto* tls = new QSslSocket(this);
  if (!tls->setSocketDescriptor(descriptor)) {
    delete tls;
    return;
  }
  // Being a child of `tls`, the backend socket is deleted along with it.
  auto* plain = new QTcpSocket(tls);
  QObject::connect(tls, &QSslSocket::readyRead, plain, [tls, plain] { plain->write(tls->readAll()); });
  QObject::connect(plain, &QTcpSocket::readyRead, tls, [tls, plain] { tls->write(plain->readAll()); });
  QObject::connect(plain, &QTcpSocket::disconnected, tls, [tls] { tls->disconnectFromHost(); });
  // A close on either side closes the other, and this handler alone frees the pair.
  QObject::connect(tls, &QSslSocket::disconnected, tls, [tls, plain] {
    plain->disconnectFromHost();
    tls->deleteLater();
  });
  // The backend is dialled only after the handshake succeeds, so a client that rejects the
  // certificate doesn't reach it.
  QObject::connect(tls, &QSslSocket::encrypted, plain,
                   [plain, this] { plain->connectToHost(QHostAddress::LocalHost, backend); });
  // Forwards request bytes still waiting in `tls` when the backend connects; no new readyRead
  // would announce them.
  QObject::connect(plain, &QTcpSocket::connected, tls, [tls, plain] {
    if (tls->bytesAvailable()) plain->write(tls->readAll());
  });
  // The certificate and key must be in place before the handshake starts.
  tls->setSslConfiguration(frontConfiguration());
  tls->startServerEncryption();
}

HelloSniffer::HelloSniffer() { listenOn443(*this, bound); }

// Works on the raw bytes of an ordinary TCP socket, as the server name is sent before encryption
// begins.
void HelloSniffer::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  socket->setSocketDescriptor(descriptor);
  // One hello may arrive over several reads, so the bytes gather here. The handler's copy of the
  // pointer keeps the buffer alive.
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
    *buffer += socket->readAll();
    const QByteArray& b = *buffer;
    // TLS record (5) + handshake header (4): wait for the whole first record.
    if (b.size() < 5) return;
    // Big-endian length; the quint8 casts stop bytes of 0x80 and above from turning negative.
    // Bytes 0x02 0x00 mean 512, so parsing waits for 517 bytes.
    const int recordLength = (quint8(b[3]) << 8) | quint8(b[4]);
    if (b.size() < 5 + recordLength) return;
    // Gives 43, the offset of the session id's length byte. A 32-byte id then moves `at` to 76,
    // and 32 bytes of cipher suites move it to 110.
    int at = 9 + 2 + 32;                                   // version and random
    at += 1 + quint8(b[at]);                               // session id
    at += 2 + ((quint8(b[at]) << 8) | quint8(b[at + 1]));  // cipher suites
    at += 1 + quint8(b[at]);                               // compression methods
    // Computed while `at` still points at the length of the extension block, so it must come
    // before the next step.
    const int end = at + 2 + ((quint8(b[at]) << 8) | quint8(b[at + 1]));
    at += 2;
    // An extension needs at least its four header bytes; the loop steps over types it doesn't want
    // by their length.
    while (at + 4 <= end) {
      const int type = (quint8(b[at]) << 8) | quint8(b[at + 1]);
      const int length = (quint8(b[at + 2]) << 8) | quint8(b[at + 3]);
      if (type == 0) {  // server_name: list length, name type, name length, name
        // Offset 7 skips type (2), length (2), list length (2) and name type (1). Only the first
        // name in the list is read.
        const int nameLength = (quint8(b[at + 7]) << 8) | quint8(b[at + 8]);
        names.append(QString::fromLatin1(b.mid(at + 9, nameLength)));
      }
      at += 4 + length;
    }
    socket->abort();
    socket->deleteLater();
  });
}

AiTransport::Lookup FakeResolver::lookup() {
  // The resolver outlives the transports of a test; captured by pointer on purpose.
  return [this](QString host) -> QCoro::Task<QList<QHostAddress>> {
    // The count rises even for a host without answers, so tests can check that a lookup took
    // place.
    const int call = calls[host]++;
    const auto list = answers.value(host);
    if (list.isEmpty()) co_return QList<QHostAddress>{};
    // With two answers, calls 0, 1 and 2 pick entries 0, 1 and 1. The empty check above keeps the
    // index from becoming -1.
    co_return list.value(qMin(call, int(list.size()) - 1));
  };
}

// Members are built in declaration order before this body runs, so `web` has its port when `front`
// needs it, and the origins below exist.
PublicWeb::PublicWeb() {
  FakeDeployment fake;
  fake.setService(service);
  fake.publicWeb.insert(QStringLiteral("doh_first_origin"), doh1.origin());
  fake.publicWeb.insert(QStringLiteral("doh_second_origin"), doh2.origin());
  fake.publicWeb.insert(QStringLiteral("steam_api_origin"), steam.origin());
  fake.publicWeb.insert(QStringLiteral("steam_store_host"), QStringLiteral("store.example.com"));
  fake.publicWeb.insert(QStringLiteral("bilibili_www_host"), QStringLiteral("www.video.example.com"));
  fake.publicWeb.insert(QStringLiteral("bilibili_host"), QStringLiteral("video.example.com"));
  fake.publicWeb.insert(QStringLiteral("bilibili_mobile_host"), QStringLiteral("m.video.example.com"));
  fake.publicWeb.insert(QStringLiteral("bilibili_player_host"), QStringLiteral("player.video.example.com"));
  fake.publicWeb.insert(QStringLiteral("bilibili_api_host"), QStringLiteral("api.video.example.com"));
  // Static, so the directory outlasts the object; each new PublicWeb writes to the same path.
  static QTemporaryDir dir;
  deployment::setCurrent(deployment::load(fake.write(dir.path() + QStringLiteral("/deployment.json"))));
}

// Stores one answer with the front's address first, replacing earlier answers for the host but
// leaving its call count alone.
void PublicWeb::serve(const QString& host, const QList<QHostAddress>& extra) {
  resolver->answers[host] = {QList<QHostAddress>{front.address()} + extra};
}

std::unique_ptr<AiTransport> PublicWeb::transport() const {
  auto t = std::make_unique<AiTransport>();
  t->setLookup(resolver->lookup());
  // Without the loopback exception the front's own 127.x address would be refused, as
  // publicAddress() rejects loopback.
  t->setAddressPolicy([](const QHostAddress& a) { return a.isLoopback() || ai::publicAddress(a); });
  return t;
}

}  // namespace aitest

#include "base/failure.h"
#include "base/json.h"
#include "core/ai/ai_services.h"

namespace aitest {

void installServiceDoubles() {
  ai::Services s;
  s.parseSourceDocument = [](const QString& text, const QString& address) {
    Json material = Json::object();
    material["url"] = address.toStdString();
    material["title"] = "page";
    material["text"] = text.toStdString();
    return material;
  };
  s.parseSteamSource = [](const Json& data, const QString& address) {
    Json material = Json::object();
    material["url"] = address.toStdString();
    material["title"] = data.value("name", Json());
    return material;
  };
  s.orderedBody = [](const Json& blocks) {
    QString html;
    for (const auto& block : blocks)
      html += QStringLiteral("<p>") + api::text(block.value("text", Json())) + QStringLiteral("</p>\n");
    return html;
  };
  // Numbers the pieces across sources and records where each came from. Text, image, text in
  // source 0 and one text in source 1 give state [0,0,"0"], [0,2,"1"], [1,0,"2"] and batches of
  // ids 0,1 and 2.
  s.plan = [](const Json& sources) {
    ai::TranslationJob job;
    job.state = Json::array();
    Json batch = Json::array();
    int id = 0;
    for (size_t si = 0; si < sources.size(); ++si) {
      const Json blocks = sources[si].value("blocks", Json::array());
      for (size_t bi = 0; bi < blocks.size(); ++bi) {
        const QString kind = api::text(blocks[bi].value("kind", Json()));
        const QString text = api::text(blocks[bi].value("text", Json()));
        // Skipped blocks take no id, so assemble leaves them as they were.
        if (kind == QLatin1String("image") || kind == QLatin1String("video") || text.isEmpty()) continue;
        Json piece = Json::object();
        piece["id"] = std::to_string(id);
        piece["text"] = text.toStdString();
        batch.push_back(piece);
        Json where = Json::array();
        where.push_back(si);
        where.push_back(bi);
        where.push_back(std::to_string(id));
        job.state.push_back(where);
        ++id;
        if (batch.size() == 2) {
          job.batches.append(batch);
          batch = Json::array();
        }
      }
    }
    // Keeps an odd last piece without adding an empty batch.
    if (!batch.empty()) job.batches.append(batch);
    return job;
  };
  // Uses the positions saved by plan, so `sources` must have the same order and blocks as when the
  // job was made.
  s.assemble = [](const ai::TranslationJob& job, const Json& sources, const QString& type,
                  const QMap<QString, QString>& translations) {
    Json copy = sources;
    for (const auto& where : job.state) {
      const QString id = QString::fromStdString(where[2].get<std::string>());
      // One missing id fails the whole draft; a partly translated one is not returned.
      if (!translations.contains(id)) throw ApiFailure(502, QStringLiteral("翻译未完成，原文已保留"));
      copy[where[0].get<size_t>()]["blocks"][where[1].get<size_t>()]["text"] =
          translations.value(id).toStdString();
    }
    Json draft = Json::object();
    draft["type"] = type == QLatin1String("auto") ? "other" : type.toStdString();
    // Title comes from the first source, so at least one is required.
    draft["title"] = copy[0].value("title", "");
    draft["summary"] = "";
    draft["metadata"] = Json::array();
    draft["sections"] = Json::array();
    draft["tags"] = Json::array();
    Json list = Json::array();
    Json blocks = Json::array();
    // Blocks of all sources are joined into one list in source order.
    for (const auto& source : copy) {
      Json entry = Json::object();
      entry["url"] = source.value("url", "");
      entry["cover"] = source.value("cover", "");
      list.push_back(entry);
      for (const auto& block : source.value("blocks", Json::array())) blocks.push_back(block);
    }
    draft["sources"] = list;
    draft["blocks"] = blocks;
    draft["translated"] = true;
    return draft;
  };
  // Takes model output either as text, perhaps inside a json code fence, or as ready JSON. A
  // repeated id keeps the last text.
  s.parseTranslations = [](const Json& content, const Json&) {
    QString text = content.is_string() ? QString::fromStdString(content.get<std::string>()) : QString();
    text = text.trimmed();
    if (text.startsWith(QLatin1String("```json"))) text = text.mid(7);
    if (text.endsWith(QLatin1String("```"))) text.chop(3);
    // The `false` argument makes a syntax error yield a discarded value instead of an exception,
    // which the next line turns into a 502.
    const Json parsed = content.is_string() ? Json::parse(text.toStdString(), nullptr, false) : content;
    if (parsed.is_discarded()) throw ApiFailure(502, QStringLiteral("模型没有返回有效翻译JSON，原文已保留"));
    QMap<QString, QString> out;
    for (const auto& item : api::rows(parsed.value("translations", Json())))
      out.insert(api::text(item["id"]), api::text(item["text"]));
    return out;
  };
  ai::setServices(std::move(s));
}

}  // namespace aitest
