/*
 * Signs mia in to a state started against the fake site, and keeps the fake comments' current user
 * in step when the account switches, so that both sides agree on who is writing.
 */
#include "reading_helper.h"

#include "core/state/app_state.h"
#include "test_await.h"

ReadingFixture::ReadingFixture() {
  site.addUser(7, "mia", "米娅");
  site.addUser(8, "noa", "诺亚");
  comments = std::make_unique<FakeSiteComments>(*site.site);
  comments->user = mia;
  site.site->on("POST", "/api/v1/auth/logout", FakeReply::json(nlohmann::ordered_json{{"code", 0}}));
  state = site.startedState();
  site.signIn(*state, "mia");
}

// Defined here, where app_state.h is included, because the unique_ptr needs the complete AppState
// to delete it.
ReadingFixture::~ReadingFixture() = default;

void ReadingFixture::switchTo(const QString& login) {
  test::await(state->logout());
  site.signIn(*state, login);
  comments->user = login == QLatin1String("noa") ? noa : mia;
}

void ReadingFixture::attach(shared::Feedback& feedback, bool yes) {
  feedback.confirm = [this, yes](QString title, QString, QString) -> QCoro::Task<bool> {
    questions.append(title);
    co_return yes;
  };
  feedback.message = [this](QString text) { messages.append(text); };
}

int ReadingFixture::requests(const QString& path) const {
  return int(site.site->requestsTo("/api/v1/" + path).size());
}
