#pragma once
// The demo site's article side: "post/info" with the bodies of the catalogue's posts, favourites,
// lotteries, and the pictures and the clip the bodies point at (a short MP4 made by ffmpeg and a
// QR picture by qrencode, at first request).
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class FakeServer;
#include "fake_site_reading.h"

namespace demo {

struct ArticleSources {
  // The list form of a post (id, title, user, categories …), or nothing.
  std::function<std::optional<nlohmann::ordered_json>(qint64 id)> post;
  // Its body (site HTML), whether it has a lottery, whether its comments are closed.
  std::function<std::optional<QString>(qint64 id)> body;
  std::function<bool(qint64 id)> hasLottery;
  std::function<bool(qint64 id)> commentsClosed;
  // The signed-in user the requests come from.
  std::function<qint64()> user;
  std::function<bool(qint64 id)> isFavorite;
  std::function<void(qint64 id, bool on)> setFavorite;
};

// Serves the reading side on `site` for the signed-in demo user; `cacheDir` keeps the made media.
std::unique_ptr<FakeReadingSite> serveArticles(FakeServer& site, const QString& cacheDir,
                                               ArticleSources sources);

}  // namespace demo
