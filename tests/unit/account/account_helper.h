#pragma once
// The account pages' fixture: the fake site with a signed-in user whose account side is the
// stateful fake, and feedback that answers questions and collects messages instead of showing them.
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "fake_site_account.h"
#include "site_fixture.h"
#include "ui/page_feedback.h"

struct AccountFixture {
  AccountFixture();
  ~AccountFixture();
  // A second user that a test can switch to.
  void switchTo(const QString& login);
  // Answers every question with `yes` and collects messages and questions asked.
  void attach(shared::Feedback& feedback, bool yes = true);
  // A small picture file on disk for picking.
  QString pictureFile();

  SiteFixture site;
  std::unique_ptr<FakeSiteAccount> account;
  std::unique_ptr<AppState> state;
  QStringList messages;
  QStringList questions;
  QTemporaryDir files;
};
