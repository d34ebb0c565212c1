/*
 * Sets up two users on a fake site, signs the first in on a started state, and lets a page's
 * questions and messages be answered and collected.
 */
#include "account_helper.h"

#include <QImage>

#include "core/state/app_state.h"
#include "test_await.h"

AccountFixture::AccountFixture() {
  site.addUser(7, "mia", "米娅");
  site.addUser(8, "noa", "诺亚");
  account = std::make_unique<FakeSiteAccount>(*site.site);
  account->profile = {{"id", 7},
                      {"name", "mia"},
                      {"nickname", "米娅"},
                      {"description", "你好"},
                      {"avatar", ""},
                      {"sex", "female"},
                      {"level", 3},
                      {"post_count", 4},
                      {"meta", {{"website", "https://mia.example"}, {"location", "上海"}}}};
  site.site->on("POST", "/api/v1/auth/logout", FakeReply::json(Json{{"code", 0}}));
  state = site.startedState();
  site.signIn(*state, "mia");
}

AccountFixture::~AccountFixture() = default;

// The logout is awaited so that the next sign-in starts signed out; the constructor registers the
// reply it needs.
void AccountFixture::switchTo(const QString& login) {
  test::await(state->logout());
  site.signIn(*state, login);
}

// The callbacks hold this fixture, which must outlive their use. Attaching again changes the
// answer but keeps what was collected.
void AccountFixture::attach(shared::Feedback& feedback, bool yes) {
  feedback.confirm = [this, yes](QString title, QString, QString) -> QCoro::Task<bool> {
    questions.append(title);
    co_return yes;
  };
  feedback.message = [this](QString text) { messages.append(text); };
}

QString AccountFixture::pictureFile() {
  QImage picture(96, 64, QImage::Format_RGB32);
  picture.fill(QColor(200, 120, 60));
  const QString path = files.filePath("picture.png");
  picture.save(path);
  return path;
}
