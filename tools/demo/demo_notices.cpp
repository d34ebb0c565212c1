#include "demo_notices.h"

#include <QDateTime>
#include <QTimer>

#include "demo_accounts.h"
#include "demo_chat.h"
#include "demo_comments.h"
#include "fake_server.h"
#include "fake_service_checkin.h"
#include "fake_service_notices.h"

using Json = nlohmann::ordered_json;

struct DemoNotices {
  DemoNotices(FakeServer& site, FakeServer& service, DemoAccounts& accounts, DemoComments& comments)
      : accounts(accounts),
        comments(comments),
        // The private conversations and the chat rooms are the messages' and the chat's own.
        notices(service, FakeNoticeService::Serves::ReadKeys),
        checkin(service, site, accounts.site().profile) {
    // Yesterday the phone checked in by itself; the cloud did the day before.
    const auto ago = [](int days) {
      return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODateWithMs).toStdString();
    };
    for (const auto& person : DemoAccounts::people())
      checkin.receipts[person.id] = {Json{{"time", ago(2)}, {"client", "cloud"}, {"method", "cloud"}},
                                     Json{{"time", ago(1)}, {"client", "android"}, {"method", "open"}}};
    checkin.history = {Json{{"status", "signed"}, {"performed", true}, {"time", ago(1)}},
                       Json{{"status", "already_signed"}, {"performed", false}, {"time", ago(2)}},
                       Json{{"status", "login_required"}, {"performed", false}, {"time", ago(4)}}};
    timer.setInterval(4 * 60 * 1000);
    QObject::connect(&timer, &QTimer::timeout, [this] { arrive(); });
    timer.start();
  }

  // One new event for whoever is signed in, in turn: a reply, a like, a chat mention; a handful
  // in all, so the bell moves without filling up. (New private messages come from the demo's
  // private-message service.)
  void arrive() {
    const qint64 me = accounts.current();
    switch (step % 3) {
      case 0:
        comments.replyToAccount(me);
        break;
      case 1:
        comments.likeForAccount(me);
        break;
      default:
        mentionInChat(me);
        break;
    }
    if (++step >= 6) timer.stop();
  }

  DemoAccounts& accounts;
  DemoComments& comments;
  FakeNoticeService notices;
  FakeCheckinService checkin;
  QTimer timer;
  int step = 0;
};

std::shared_ptr<DemoNotices> demoNotices(FakeServer& site, FakeServer& service, DemoAccounts& accounts,
                                         DemoComments& comments) {
  return std::make_shared<DemoNotices>(site, service, accounts, comments);
}
