#pragma once
// A reference to one part of a video on the Bilibili video site.
#include <QMap>
#include <QString>
#include <optional>

struct BilibiliVideoRef {
  QString id;  // a BV id, or the decimal number of an av id
  bool isAv = false;
  int page = 1;  // 1 to 2000

  QMap<QString, QString> identity() const;  // {"aid": id} or {"bvid": id}
  static std::optional<BilibiliVideoRef> parse(const QString& address);
};

namespace video_site {
QString wwwHost();
QString apiHost();
bool webHost(const QString& host);  // www, bare, mobile or player host
}  // namespace video_site
