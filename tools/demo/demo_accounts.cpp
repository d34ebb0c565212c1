/*
 * Lets several demo users share one FakeSiteAccount. The data of each user is kept in a store, and
 * the account holds a working copy for whoever is signed in. A switch writes that copy back, loads
 * the next user's and tells the registered hooks. Switches come from the login route and from the
 * session cookie of incoming requests. For the signed-in user the working copy is the one that
 * counts and the stored one is out of date, so code that touches notifications must pick the right
 * side.
 */
#include "demo_accounts.h"

#include <QDateTime>
#include <algorithm>

#include "demo_catalogue.h"
#include "fake_server.h"

namespace {

using Json = nlohmann::ordered_json;

// Times a little before now, in the site's form.
std::string ago(int minutes) {
  // Widened to 64 bits before multiplying, so a large number of minutes cannot overflow an int.
  return QDateTime::currentDateTime()
      .addSecs(-60 * qint64(minutes))
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
      .toStdString();
}

// For example, avatars, 1024 and png give the path /uploads/avatars/1024.png, which pictureUrl
// turns into the full address.
std::string picture(const char* kind, qint64 id, const char* ext) {
  return demo::pictureUrl(
             QStringLiteral("/uploads/%1/%2.%3").arg(QLatin1String(kind)).arg(id).arg(QLatin1String(ext)))
      .toStdString();
}

// Matched to people() by position in the constructor, so both lists must keep the same order and
// length.
struct Details {
  const char* email;
  const char* sex;
  int level;
  const char* description;
  const char* location;
};

Json profileOf(const DemoAccounts::Person& person, const Details& details) {
  return Json{{"id", person.id},
              {"name", person.login},
              {"nickname", person.nickname},
              {"avatar", picture("avatars", person.id, "png")},
              {"banner", picture("banners", person.id, "jpg")},
              {"email", details.email},
              {"sex", details.sex},
              {"level", details.level},
              {"post_count", 4},
              {"description", details.description},
              // Every demo account may publish posts and edit polls, as one of the site's editors.
              {"roles", Json::array({Json{{"name", "editor"}}})},
              {"permissions", Json::array({Json{{"name", "publish_posts"}}, Json{{"name", "edit_polls"}}})},
              {"meta", Json::array({{{"key", "location"}, {"value", details.location}}})},
              {"is_signed", 0}};
}

// Despite its name, readBefore is the number of rows at the front that stay unread. With 2, the
// first two keep a null read_at and the third, six days old, is marked as read five days ago.
QList<Json> announcementsOf(int readBefore) {
  QList<Json> rows = {
      {{"id", 3},
       {"title", "冬季创作季开启"},
       {"content",
        "<p>主题「雪夜」，即日起至 1 月 31 日投稿即可参与，优秀作品登上首页推荐，并获得限定头像框。</p>"},
       {"read_at", nullptr},
       {"created_at", ago(60 * 5)}},
      {{"id", 2},
       {"title", "12 月 28 日凌晨维护通知"},
       {"content", "<p>12 月 28 日 02:00–04:00 网站升级维护，期间评论与投稿暂不可用，阅读不受影响。</p>"},
       {"read_at", nullptr},
       {"created_at", ago(60 * 30)}},
      {{"id", 1},
       {"title", "墨舍社区公约更新"},
       {"content", "<p>为了更好的交流氛围，我们更新了<strong>社区公约</strong>，请花两分钟阅读。</p>"},
       {"read_at", nullptr},
       {"created_at", ago(60 * 24 * 6)}}};
  for (int i = readBefore; i < rows.size(); ++i) rows[i]["read_at"] = ago(60 * 24 * 5);
  return rows;
}

// The seed shifts the pattern so that accounts differ. Rows come out newest first: the offsets
// within a day grow from 30 to 600 minutes, and the next day starts at 1440 + 30.
QList<Json> creditLogOf(qint64 seed, int days) {
  QList<Json> rows;
  const auto& posts = demo::posts();
  for (int day = 0; day < days; ++day) {
    rows << Json{
        {"point", 5}, {"exp", 10}, {"description", "每日签到"}, {"created_at", ago(60 * 24 * day + 30)}};
    // With seed 0 this hits days 0, 3, 6 and so on, with seed 1 days 2, 5, 8. The remainder by the
    // number of posts needs a catalogue that is not empty.
    if ((day + seed) % 3 == 0)
      rows << Json{
          {"point", 2},
          {"exp", 5},
          {"description",
           "评论了作品《" + posts[(day * 7 + seed) % posts.size()]["title"].get<std::string>() + "》"},
          {"created_at", ago(60 * 24 * day + 200)}};
    if ((day + seed) % 5 == 1)
      rows << Json{{"point", 10},
                   {"exp", 0},
                   {"description", "评论获得点赞"},
                   {"created_at", ago(60 * 24 * day + 420)}};
    // Appears just in logs of at least ten days. The constructor asks for 14, 10 and 6, so the
    // third account has no such row.
    if (day == 9)
      rows << Json{{"point", -50},
                   {"exp", 0},
                   {"description", "兑换头像框「雪夜」"},
                   {"created_at", ago(60 * 24 * day + 600)}};
  }
  return rows;
}

}  // namespace

// The order matters: the constructor pairs each entry with its details by index and signs in the
// first one.
const QList<DemoAccounts::Person>& DemoAccounts::people() {
  static const QList<Person> all{{1024, "hoshino", "星野"}, {1025, "mio", "澪"}, {1026, "kai", "凯"}};
  return all;
}

bool DemoAccounts::isAccount(qint64 id) {
  for (const Person& person : people())
    if (person.id == id) return true;
  return false;
}

QString DemoAccounts::loginNote() {
  QStringList names;
  for (const Person& person : people())
    names << QStringLiteral("%1（%2）")
                 .arg(QString::fromUtf8(person.login), QString::fromUtf8(person.nickname));
  return QStringLiteral("演示账号：") + names.join(QStringLiteral("、")) + QStringLiteral("，密码任意");
}

// Looks among the demo accounts first, then among the catalogue's authors. An unknown id still
// gets a complete record with a general name, so callers need not handle a missing user.
Json DemoAccounts::shortUser(qint64 id) {
  for (const Person& person : people())
    if (person.id == id)
      return Json{{"id", id}, {"nickname", person.nickname}, {"avatar", picture("avatars", id, "png")}};
  if (const auto author = demo::authorRecord(id))
    return Json{{"id", id}, {"nickname", (*author)["nickname"]}, {"avatar", (*author)["avatar"]}};
  return Json{{"id", id}, {"nickname", "墨舍读者"}, {"avatar", picture("avatars", id, "png")}};
}

// Fills the store first, then signs in the first person, then listens to the site. Both callbacks
// capture this object, so it must live for as long as the site delivers requests.
DemoAccounts::DemoAccounts(FakeServer& site)
    : account(std::make_unique<FakeSiteAccount>(site, FakeSiteAccount::OwnComments::Elsewhere)) {
  const Details details[] = {
      {"hoshino@harbek.example", "female", 5, "喜欢像素游戏、老电影和雨天的书店。", "杭州"},
      {"mio@harbek.example", "female", 3, "长篇小说爱好者，正在学画画。", "成都"},
      {"kai@harbek.example", "male", 7, "策略游戏和地图控，周末写攻略。", "青岛"},
  };
  for (int i = 0; i < people().size(); ++i) {
    // The reference holds until held() adds another entry, so it is taken anew in each round.
    Held& one = held(people()[i].id);
    one.profile = profileOf(people()[i], details[i]);
    one.announcements = announcementsOf(i == 0 ? 2 : 1);
    one.creditLog = creditLogOf(i, 14 - 4 * i);
  }
  account->password = QStringLiteral("demo");
  switchTo(people().first().id);

  // The session cookie names the account: the answers follow whoever sends the request.
  QObject::connect(&site, &FakeServer::requestReceived, &site, [this](const RecordedRequest& request) {
    // From "a=1; moshe_session=demo-1025" the second part is trimmed and gives 1025. Cookies with
    // other names are passed over.
    for (const QByteArray& cookie : request.header("Cookie").split(';')) {
      const QByteArray pair = cookie.trimmed();
      if (!pair.startsWith("moshe_session=demo-")) continue;
      // The first session cookie counts, as the site reads it.
      const qint64 id = pair.mid(int(qstrlen("moshe_session=demo-"))).toLongLong();
      // Text that is not a number converts to 0, which is no account, so the current user stays.
      // Requests from the user already signed in cause no switch and call no hooks.
      if (isAccount(id) && id != signedIn) switchTo(id);
      break;
    }
  });
  site.on("POST", "/api/v1/auth/login", [this](const RecordedRequest& request) {
    const QString login = QString::fromStdString(request.json().value("login", std::string())).trimmed();
    for (const Person& person : people()) {
      // The login name matches in either case, the nickname just as written. A missing login
      // becomes empty text and matches nobody. The password is not looked at.
      if (login.compare(QString::fromUtf8(person.login), Qt::CaseInsensitive) != 0 &&
          login != QString::fromUtf8(person.nickname))
        continue;
      // Must come before the answer is built, because the profile sent back is read from the
      // shared account. The cookie then carries the same id for the listener above to read.
      switchTo(person.id);
      return FakeReply::json(Json{{"code", 0}, {"data", account->profile}})
          .header("Set-Cookie", "moshe_session=demo-" + QByteArray::number(person.id) +
                                    "; Path=/; Secure; HttpOnly; SameSite=Lax");
    }
    // The message lists the accounts that do exist, so the user can see what to type.
    return FakeReply::json(Json{{"code", 422}, {"message", loginNote().toStdString()}}, 422);
  });
}

DemoAccounts::~DemoAccounts() = default;

// Finds the entry or adds an empty one. Adding can move the others in memory, so a reference from
// an earlier call must not be used after a call with a new id.
DemoAccounts::Held& DemoAccounts::held(qint64 id) {
  for (auto& [owner, kept] : stored)
    if (owner == id) return kept;
  stored.append({id, Held{}});
  return stored.last().second;
}

void DemoAccounts::switchTo(qint64 id) {
  // Zero stands for nobody signed in, so there is nothing to write back. Otherwise the changes
  // made during the session are saved before they are overwritten below.
  if (signedIn != 0) {
    Held& out = held(signedIn);
    out.profile = account->profile;
    out.notifications = account->notifications;
    out.announcements = account->announcements;
    out.creditLog = account->creditLog;
  }
  // Taken after the last use of the outgoing entry, as this call may add one and move it. The four
  // members below are what is kept per user; whatever else the account holds is shared.
  const Held& in = held(id);
  account->profile = in.profile;
  account->notifications = in.notifications;
  account->announcements = in.announcements;
  account->creditLog = in.creditLog;
  signedIn = id;
  demo::setFavoritesOwner(id);
  // Runs last, so a hook that calls notify already finds the new user signed in and the lists
  // loaded.
  for (const auto& hook : hooks) hook(account->profile);
}

// Calls the hook at once with the current profile, so a listener registered after the first
// sign-in starts with the right user.
void DemoAccounts::onSwitch(std::function<void(const Json& profile)> hook) {
  hook(account->profile);
  hooks.append(std::move(hook));
}

// For the signed-in user the row must go into the working copy: one added to the store would be
// overwritten at the next switch.
void DemoAccounts::notify(qint64 id, const Json& notification) {
  if (id == signedIn)
    account->notifications.prepend(notification);
  else
    held(id).notifications.prepend(notification);
}

// Sorts each list newest first and rewrites its read marks, whatever they were. With unread = 3
// and five rows, the first three get null and the other two a time one minute ago. Rows of the
// same second keep their order.
void DemoAccounts::settleNotifications(int unread) {
  const auto settle = [unread](QList<Json>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
      return QDateTime::fromString(QString::fromStdString(a["created_at"].get<std::string>()), Qt::ISODate) >
             QDateTime::fromString(QString::fromStdString(b["created_at"].get<std::string>()), Qt::ISODate);
    });
    for (qsizetype i = 0; i < rows.size(); ++i) rows[i]["read_at"] = i < unread ? Json() : Json(ago(1));
  };
  settle(account->notifications);
  // The signed-in user's stored list is skipped as out of date; the working copy has just been
  // settled.
  for (auto& [owner, kept] : stored)
    if (owner != signedIn) settle(kept.notifications);
}
