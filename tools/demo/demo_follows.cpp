#include "demo_follows.h"

#include "demo_catalogue.h"
#include "fake_server.h"
#include "fake_service_follows.h"

FakeFollowService& serveDemoFollows(FakeServer& service) {
  // Lives as long as the demo server.
  static FakeFollowService follows(service);
  constexpr qint64 me = 1024;  // the demo's signed-in user
  // The catalogue's authors, who post: the user follows the first two; the first and the third
  // follow back.
  const auto& authors = demo::authors();
  QList<qint64> ids;
  for (const auto& author : authors) {
    const qint64 id = author.value("id", qint64(0));
    follows.addPerson(id, QString::fromStdString(author.value("nickname", std::string())));
    ids << id;
  }
  if (ids.size() < 3) return follows;
  follows.follow(me, ids[0]);
  follows.follow(me, ids[1]);
  follows.follow(ids[0], me);
  follows.follow(ids[2], me);
  return follows;
}
