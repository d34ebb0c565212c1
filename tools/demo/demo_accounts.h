#pragma once
// The demo's accounts: three users, each signed in by its own name with any password. The site
// session cookie names the account, so every site request is answered as the account it comes
// from: the account record and its lists (notifications, announcements, credit log) are that
// account's, and the fakes that act as "the signed-in user" are switched to it.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "fake_site_account.h"

class FakeServer;

class DemoAccounts {
 public:
  using Json = nlohmann::ordered_json;
  struct Person {
    qint64 id;
    const char* login;
    const char* nickname;
  };
  // The demo's accounts, the first signed in until someone signs in.
  static const QList<Person>& people();
  static bool isAccount(qint64 id);
  // The line the demo's login page shows under its form.
  static QString loginNote();
  // A user record of the site's short form (id, nickname, avatar) for an account or an author.
  static Json shortUser(qint64 id);

  explicit DemoAccounts(FakeServer& site);
  ~DemoAccounts();

  // The account fake, holding the account that requests come from now.
  FakeSiteAccount& site() { return *account; }
  qint64 current() const { return signedIn; }
  const Json& profile() const { return account->profile; }
  // Called with the profile each time requests start coming from another account (and once at
  // once, for the first).
  void onSwitch(std::function<void(const Json& profile)> hook);
  // Adds to an account's notifications whether or not it is the one signed in.
  void notify(qint64 id, const Json& notification);
  // Puts every account's notifications newest first and marks all but the newest `unread` of
  // each read.
  void settleNotifications(int unread);

 private:
  struct Held {
    Json profile;
    QList<Json> notifications;
    QList<Json> announcements;
    QList<Json> creditLog;
  };
  void switchTo(qint64 id);
  Held& held(qint64 id);

  std::unique_ptr<FakeSiteAccount> account;
  QList<std::pair<qint64, Held>> stored;  // every account but the signed-in one
  QList<std::function<void(const Json&)>> hooks;
  qint64 signedIn = 0;
};
