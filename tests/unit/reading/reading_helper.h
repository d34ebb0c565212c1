#pragma once
// The comments' fixture: the fake site with two users and its stateful comments side, a state
// signed in as the first, and feedback that answers questions and collects messages.
#include <QStringList>
#include <memory>

#include "fake_site_comments.h"
#include "site_fixture.h"
#include "ui/page_feedback.h"

struct ReadingFixture {
  ReadingFixture();
  ~ReadingFixture();
  void switchTo(const QString& login);
  void attach(shared::Feedback& feedback, bool yes = true);
  int requests(const QString& path) const;

  SiteFixture site;
  std::unique_ptr<FakeSiteComments> comments;
  std::unique_ptr<AppState> state;
  QStringList messages;
  QStringList questions;
  nlohmann::ordered_json mia = {{"id", 7}, {"nickname", "米娅"}, {"avatar", ""}};
  nlohmann::ordered_json noa = {{"id", 8}, {"nickname", "诺亚"}, {"avatar", ""}};
};
