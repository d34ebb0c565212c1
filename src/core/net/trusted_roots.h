#pragma once
// The roots a TLS peer is verified against, for every client (HTTP and WebSocket).
//
// A deployment with a root of its own (its trusted CA file) serves its hosts with certificates
// issued under that root, so a connection starts by trusting that root alone: the system's roots,
// ~150–200 ms of parsing, are not needed for them. A peer that root does not vouch for is verified
// once more with the system's roots beside it, exactly as every peer was before; those are read
// then, on a worker, once per process, and the peer is remembered, so that its later connections
// start with them. Nothing is trusted that the full set would not trust: the first try is
// stricter, the second is the full set itself.
//
// Without a root of its own, Qt finds the system's roots on demand (one file per lookup).
#include <qcoro/qcorotask.h>
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

namespace http {

struct Trust {
  enum Kind {
    System,        // no root of the deployment's own: Qt's default roots
    OwnRootAlone,  // the deployment's root alone; a failed verification may be tried with EveryRoot
    EveryRoot,     // the system's roots with the deployment's beside them
  };
  QSslConfiguration tls;
  Kind kind = System;
};

// Starts loading Qt's TLS backend and reading the deployment's own root on a worker, once per
// process; the first connection waits for them with the event loop turning.
void preloadTrustedRoots();

// The roots a connection to `peer` starts with.
QCoro::Task<Trust> trustFor(QUrl peer);

// The system's roots with the deployment's beside them (Qt's default roots without one): for a
// connection that cannot be tried a second time.
QCoro::Task<QSslConfiguration> everyRoot();

// Whether the TLS `errors` of a connection to `peer` that trusted the deployment's root alone say
// that this root does not vouch for the peer. Then the peer is remembered, and trustFor(peer)
// gives every root from now on.
bool beyondOwnRoot(const QUrl& peer, const QList<QSslError>& errors);

// How many times this process has read the system's roots: at most once.
int systemRootReads();

}  // namespace http
