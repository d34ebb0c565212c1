#pragma once
// The reading side of the fake site: "post/info" with the posts' bodies, favourites that
// "post/favorite" and "post/unfavorite" change, and lotteries that can be joined
// ("lottery/info", "lottery/participate", "lottery/winners"). Stateful, for tests and the demo.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class FakeServer;

class FakeReadingSite {
 public:
  using Json = nlohmann::ordered_json;

  struct Lottery {
    Json info;                     // "lottery/info" data without "participated"
    Json winners = Json::array();  // rows of "lottery/winners"
    QSet<qint64> participants;
    int participateStatus = 200;  // another status answers the request with a site failure
    bool loseAnswer = false;      // record the entry, then answer 504 as a gateway that timed out
  };

  // Installs the routes on `server`.
  explicit FakeReadingSite(FakeServer& server);

  // The "data" of "post/info" for an id (without "favorited"), or nothing: 404.
  std::function<std::optional<Json>(qint64 id)> post;
  // The signed-in user the requests come from; 0 when none. Favourites and entries are kept per user.
  std::function<qint64()> user = [] { return qint64(0); };
  // Where favourites are kept: the site's own map unless replaced (the demo's catalogue).
  std::function<bool(qint64 user, qint64 id)> isFavorite;
  std::function<void(qint64 user, qint64 id, bool on)> setFavorite;

  QMap<qint64, Lottery> lotteries;
  // Makes the info of a lottery not in `lotteries` when first asked for (the demo); nothing: 404.
  std::function<std::optional<Json>(qint64 id)> makeLottery;
  bool favorite(qint64 user, qint64 id) const;

 private:
  bool known(qint64 id);
  QMap<QPair<qint64, qint64>, bool> favorites;
};
