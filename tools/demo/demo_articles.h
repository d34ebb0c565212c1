#pragma once
// The demo site's article side: the bodies of the catalogue's posts (long texts with pictures,
// stickers, spoilers and folding sections; videos of each host kind and a short MP4 of our own;
// download cards with codes, a lottery that can be joined and QR pictures), "post/info",
// favourites, lotteries, and the pictures and the clip the bodies point at, made at first request.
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
  std::function<bool(qint64 id)> isFavorite;
  std::function<void(qint64 id, bool on)> setFavorite;
};

// Serves the reading side on `site` for the signed-in demo user; `cacheDir` keeps the made media.
std::unique_ptr<FakeReadingSite> serveArticles(FakeServer& site, const QString& cacheDir,
                                               ArticleSources sources);

}  // namespace demo
