#include "core/net/trusted_roots.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSslCertificate>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <mutex>
#include <optional>

#include "core/config/deployment.h"

namespace http {
namespace {

// What the process has read. The deployment's root is kept by its file: tests switch deployments.
struct Store {
  QMutex lock;
  QHash<QString, QList<QSslCertificate>> own;    // root file → its roots
  QHash<QString, QList<QSslCertificate>> every;  // root file → the system's roots and its own
  std::optional<QList<QSslCertificate>> system;
  bool systemStarted = false;
  QFuture<void> systemRead;
  QFuture<void> preload;  // a future never started counts as finished
  QSet<QString> beyond;   // "host:port" of peers the deployment's root does not vouch for
  int systemReads = 0;
};

Store& store() {
  static Store made;
  return made;
}

QString peerKey(const QUrl& peer) {
  const bool plain = peer.scheme() == QLatin1String("http") || peer.scheme() == QLatin1String("ws");
  return peer.host(QUrl::FullyEncoded) + QLatin1Char(':') + QString::number(peer.port(plain ? 80 : 443));
}

QList<QSslCertificate> ownRoots(const QString& file) {
  Store& s = store();
  QMutexLocker guard(&s.lock);
  auto it = s.own.find(file);
  if (it == s.own.end()) {
    // An unreadable file trusts nothing of its own: every peer is then tried with the system's roots.
    QFile pem(file);
    QList<QSslCertificate> roots;
    if (pem.open(QIODevice::ReadOnly)) roots = QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
    it = s.own.insert(file, roots);
  }
  return it.value();
}

// The system's roots are read once, on a worker; every caller waits for the same read.
QFuture<void> systemRoots() {
  Store& s = store();
  QMutexLocker guard(&s.lock);
  if (!s.systemStarted) {
    s.systemStarted = true;
    s.systemRead = QtConcurrent::run([] {
      QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
      Store& s = store();
      QMutexLocker guard(&s.lock);
      s.system = std::move(roots);
      ++s.systemReads;
    });
  }
  return s.systemRead;
}

// The system's roots and the deployment's, each kept once: Qt finds most system roots twice (the
// bundle and the single files), and every connection's store would hold the repeats.
QList<QSslCertificate> everyRootOf(const QString& file) {
  const QList<QSslCertificate> own = ownRoots(file);
  Store& s = store();
  QMutexLocker guard(&s.lock);
  auto it = s.every.find(file);
  if (it == s.every.end()) {
    QList<QSslCertificate> roots;
    QSet<QSslCertificate> seen;
    for (const QSslCertificate& root : s.system.value_or(QList<QSslCertificate>{}) + own)
      if (!seen.contains(root)) {
        seen.insert(root);
        roots.append(root);
      }
    it = s.every.insert(file, roots);
  }
  return it.value();
}

bool isBeyond(const QUrl& peer) {
  Store& s = store();
  QMutexLocker guard(&s.lock);
  return s.beyond.contains(peerKey(peer));
}

QFuture<void> preloading() {
  Store& s = store();
  QMutexLocker guard(&s.lock);
  return s.preload;
}

}  // namespace

void preloadTrustedRoots() {
  static std::once_flag started;
  std::call_once(started, [] {
    const QString file = deployment::current().trustedCaFile;
    // Qt's TLS backend (its plug-ins, OpenSSL and its set-up) is loaded by the first TLS settings
    // made: here, rather than on the GUI thread at the first request.
    QFuture<void> read = QtConcurrent::run([file] {
      QSslConfiguration::defaultConfiguration();
      if (!file.isEmpty()) ownRoots(file);
    });
    Store& s = store();
    QMutexLocker guard(&s.lock);
    s.preload = read;
  });
}

QCoro::Task<QSslConfiguration> everyRoot() {
  const QString file = deployment::current().trustedCaFile;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (file.isEmpty()) co_return tls;
  // The event loop turns while they are read (the window keeps drawing).
  if (QFuture<void> read = systemRoots(); !read.isFinished()) co_await read;
  // Listed explicitly: adding a certificate ends Qt's on-demand loading of the system's roots.
  tls.setCaCertificates(everyRootOf(file));
  co_return tls;
}

QCoro::Task<Trust> trustFor(QUrl peer) {
  const QString file = deployment::current().trustedCaFile;
  if (QFuture<void> preload = preloading(); !preload.isFinished()) co_await preload;
  // Only now: even empty TLS settings take the lock under which the worker loads the backend.
  Trust trust;
  if (file.isEmpty()) {
    trust.tls = QSslConfiguration::defaultConfiguration();
    co_return trust;
  }
  if (isBeyond(peer)) {
    QSslConfiguration every = co_await everyRoot();
    trust.tls = every;
    trust.kind = Trust::EveryRoot;
    co_return trust;
  }
  trust.tls = QSslConfiguration::defaultConfiguration();
  trust.tls.setCaCertificates(ownRoots(file));
  trust.kind = Trust::OwnRootAlone;
  co_return trust;
}

bool beyondOwnRoot(const QUrl& peer, const QList<QSslError>& errors) {
  // The errors of a chain that does not end at a root in the store; any other error (a name that
  // does not match, an expired certificate) stays whatever the roots.
  static constexpr QSslError::SslError unvouched[] = {
      QSslError::UnableToGetIssuerCertificate,   QSslError::UnableToGetLocalIssuerCertificate,
      QSslError::UnableToVerifyFirstCertificate, QSslError::SelfSignedCertificate,
      QSslError::SelfSignedCertificateInChain,   QSslError::CertificateUntrusted,
  };
  const bool beyond = std::any_of(errors.begin(), errors.end(), [](const QSslError& e) {
    return std::find(std::begin(unvouched), std::end(unvouched), e.error()) != std::end(unvouched);
  });
  if (!beyond) return false;
  Store& s = store();
  QMutexLocker guard(&s.lock);
  s.beyond.insert(peerKey(peer));
  return true;
}

int systemRootReads() {
  Store& s = store();
  QMutexLocker guard(&s.lock);
  return s.systemReads;
}

}  // namespace http
