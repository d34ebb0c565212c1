#pragma once
// The demo server's request log: one line per request (time, server, method, path with its query,
// and the body), secrets masked, so that anyone can check what the client sent. Headers are not
// written, so cookies and bearer tokens never reach it.
#include <QString>
#include <cstdio>

class FakeServer;

namespace demo {

// Writes every request `server` receives (and every text frame of its WebSockets) to `out`.
void logRequests(FakeServer& server, const char* name, std::FILE* out);

// The line of one request, as written (without the time and server name); for tests.
QString requestLine(const QByteArray& method, const QString& path, const QString& rawQuery,
                    const QByteArray& contentType, const QByteArray& body);

}  // namespace demo
