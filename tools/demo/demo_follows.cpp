/*
 * Registers the catalogue's authors and the demo accounts as people, then links them with follows.
 * People come first, and the author ids are collected in catalogue order because the follow tables
 * name authors by position. The returned service is a static, so callers can keep the reference.
 */
#include "demo_follows.h"

#include "demo_accounts.h"
#include "demo_catalogue.h"
#include "fake_server.h"
#include "fake_service_follows.h"

FakeFollowService& serveDemoFollows(FakeServer& service) {
  // Lives as long as the demo server.
  static FakeFollowService follows(service);
  QList<qint64> authors;
  for (const auto& author : demo::authors()) {
    const qint64 id = author.value("id", qint64(0));
    follows.addPerson(id, QString::fromStdString(author.value("nickname", std::string())),
                      QString::fromStdString(author.value("avatar", std::string())));
    authors << id;
  }
  for (const auto& person : DemoAccounts::people()) {
    const auto user = DemoAccounts::shortUser(person.id);
    follows.addPerson(person.id, QString::fromUtf8(person.nickname),
                      QString::fromStdString(user["avatar"].get<std::string>()));
  }
  // Each account follows a few authors, and a few follow it back; the accounts know each other.
  const QList<QList<int>> followed{{0, 1, 7, 13}, {2, 3, 11}, {7, 13, 9}};
  // Both tables have one row per account, in the order of people(); another account needs a row in
  // each.
  const QList<QList<int>> followers{{0, 2, 5}, {2}, {13, 8}};
  for (int i = 0; i < DemoAccounts::people().size(); ++i) {
    const qint64 me = DemoAccounts::people()[i].id;
    // value() gives 0 for a position past the end of the list.
    for (int index : followed[i]) follows.follow(me, authors.value(index));
    for (int index : followers[i]) follows.follow(authors.value(index), me);
  }
  follows.follow(1025, 1024);
  follows.follow(1024, 1025);
  follows.follow(1026, 1024);
  return follows;
}
