#pragma once
// The demo site's browsing side: the category tree, the post lists (home with pinned posts,
// categories, search, ranking, favourites, an author's posts), people search and profiles, the
// catalogue's pictures, and the service's announcements over "/announcements" and its live socket.
#include <QString>
#include <nlohmann/json.hpp>

class FakeServer;

namespace demo {

// `pictureCache` is where generated pictures are kept between runs.
void serveBrowse(FakeServer& site, FakeServer& service, const QString& pictureCache);

// The announcement set the service publishes: two announcements and a discovery card.
nlohmann::ordered_json announcementSet();

}  // namespace demo
