/*
 * Decides whether a page named by the user may be fetched, at three levels: the address text, a
 * resolved IP address, and a DNS-over-HTTPS reply. aiSourceUrl() judges only how the address is
 * written and resolves nothing, so a public-looking name still needs its addresses checked.
 * publicDnsAnswer() runs each address record through publicAddress() and answers false as soon as
 * a checked condition fails.
 */
#include "core/ai/address_check.h"

#include <QUrl>

#include "base/failure.h"
#include "base/json.h"
#include "base/regex.h"

namespace ai {

namespace {

bool inV4(quint32 address, quint32 network, int bits) {
  const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
  return (address & mask) == (network & mask);
}

constexpr quint32 v4(int a, int b, int c, int d) {
  return (quint32(a) << 24) | (quint32(b) << 16) | (quint32(c) << 8) | quint32(d);
}

bool publicV4(quint32 a) {
  struct Block {
    quint32 network;
    int bits;
  };
  static const Block refused[] = {
      {v4(0, 0, 0, 0), 8},
      {v4(10, 0, 0, 0), 8},
      {v4(127, 0, 0, 0), 8},
      {v4(169, 254, 0, 0), 16},
      {v4(172, 16, 0, 0), 12},
      {v4(192, 168, 0, 0), 16},
      {v4(100, 64, 0, 0), 10},
      {v4(198, 18, 0, 0), 15},
      // Protocol assignments, documentation and examples: never a real public page.
      {v4(192, 0, 0, 0), 24},
      {v4(192, 0, 2, 0), 24},
      {v4(198, 51, 100, 0), 24},
      {v4(203, 0, 113, 0), 24},
  };
  for (const auto& block : refused)
    if (inV4(a, block.network, block.bits)) return false;
  // From 224 up come multicast and then the reserved block, which includes the broadcast address.
  return (a >> 24) < 224;
}

}  // namespace

bool publicAddress(const QHostAddress& address) {
  if (address.protocol() == QAbstractSocket::IPv4Protocol) return publicV4(address.toIPv4Address());
  // A null address, or one that stands for both protocols, is neither kind and is refused.
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  const Q_IPV6ADDR b = address.toIPv6Address();
  // First byte 0x20 to 0x3F, that is 2000::/3. Loopback, IPv4-mapped, unique local, link-local and
  // multicast IPv6 addresses all start outside it.
  if (b[0] < 32 || b[0] > 63) return false;
  // 2002::/16 (6to4) and 2001::/32 (Teredo) carry an IPv4 address inside; 2001:db8::/32 is for
  // documentation.
  if (b[0] == 0x20 && b[1] == 0x02) return false;
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00) return false;
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;
  return true;
}

bool proxyAddress(const QHostAddress& address) {
  return address.protocol() == QAbstractSocket::IPv4Protocol &&
         inV4(address.toIPv4Address(), v4(198, 18, 0, 0), 15);
}

QString aiSourceUrl(const QString& text) {
  const auto refuse = [] { return ApiFailure(400, QStringLiteral("请使用公开HTTPS作品链接")); };
  const QString trimmed = text.trimmed();
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) throw refuse();
  if (url.scheme().toLower() != QLatin1String("https")) throw refuse();
  // The name as DNS reads it: "localhost." and "printer.local." are those hosts.
  QString host = url.host().toLower();
  while (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (host.isEmpty() || !url.userInfo().isEmpty() || url.userName().size() || url.password().size())
    throw refuse();
  // An empty user part ("https://@host/") leaves QUrl without user info, but it is one all the same.
  const qsizetype authority = trimmed.indexOf(QLatin1String("://")) + 3;
  qsizetype authorityEnd = authority;
  while (authorityEnd < trimmed.size() && !QStringView(u"/?#\\").contains(trimmed[authorityEnd]))
    ++authorityEnd;
  if (QStringView(trimmed).mid(authority, authorityEnd - authority).contains(QLatin1Char('@')))
    throw refuse();
  // QUrl reports -1 when the address names no port.
  if (url.port() != -1 && url.port() != 443) throw refuse();
  // The ending must be a whole label: "a.test" is refused, "a.latest" is not.
  static const Regex reservedName(QStringLiteral("(^|\\.)(local|localhost|internal|invalid|test)$"));
  QHostAddress literal;
  // A name without a dot is a local one. IP literals are refused even when public, so an accepted
  // host is always a name.
  if (!host.contains(QLatin1Char('.')) || literal.setAddress(host) || host.startsWith(QLatin1Char('[')) ||
      reservedName.test(host))
    throw refuse();
  return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

bool publicDnsAnswer(const QString& host, const Json& answer) {
  const Json body = api::object(answer);
  const auto trimDot = [](QString name) {
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);
    return name;
  };
  const Json status = body.value("Status", Json());
  // Status 0 is DNS success; a missing or non-numeric status fails as well.
  if (!status.is_number() || status != 0) return false;
  // A truncated reply may lack records, so the ones present prove nothing about the rest.
  if (body.value("TC", Json()) == true) return false;
  const Json questions = api::rows(body.value("Question", Json()));
  if (questions.size() != 1) return false;
  const Json& question = questions[0];
  const Json name = question.value("name", Json());
  // The reply must be about the host that was asked for. Case and one trailing dot are ignored, so
  // "A.b." matches "a.b".
  if (!name.is_string() || trimDot(api::text(name)).compare(trimDot(host), Qt::CaseInsensitive) != 0)
    return false;
  const Json type = question.value("type", Json());
  // Type 1 is an A question; a reply to any other question is not accepted.
  if (!type.is_number() || type != 1) return false;
  const Json answers = api::rows(body.value("Answer", Json()));
  if (answers.empty() || answers.size() > 32) return false;
  bool seen = false;
  for (const auto& record : answers) {
    const Json recordType = record.value("type", Json());
    // Only A (1) and AAAA (28) records carry addresses. Others, such as the CNAME records of an
    // alias, are passed over.
    if (!recordType.is_number() || (recordType != 1 && recordType != 28)) continue;
    seen = true;
    const Json data = record.value("data", Json());
    QHostAddress address;
    // One address that is unreadable or not public refuses the whole host, because a connection
    // might pick that one.
    if (!data.is_string() || !address.setAddress(api::text(data)) || !publicAddress(address)) return false;
  }
  // A reply made up only of aliases has shown no address and confirms nothing.
  return seen;
}

}  // namespace ai
