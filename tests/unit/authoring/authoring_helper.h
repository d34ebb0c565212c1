#pragma once
// The authoring fixture: the fake site with two users and its stateful posts side, a state signed
// in as the first (米娅, id 7), and editor controllers that answer their questions and file panels
// from the test and collect what they say.
#include <QStringList>
#include <memory>

#include "fake_site_posts.h"
#include "site_fixture.h"
#include "ui/page_feedback.h"

class PostEditorState;

struct AuthoringFixture {
  AuthoringFixture();
  ~AuthoringFixture();
  void switchTo(const QString& login);
  void attach(shared::Feedback& feedback);
  // A loaded editor on the route (kind "editor").
  std::unique_ptr<PostEditorState> openEditor(qint64 id = 0, const QString& search = {});
  int requests(const QString& path) const;
  QString settingsPath() const;

  SiteFixture site;
  std::unique_ptr<FakeSitePosts> posts;
  std::unique_ptr<AppState> state;
  QStringList messages;
  QStringList questions;  // titles, in order
  QStringList bodies;     // texts of the questions
  bool answerYes = true;
  QString imagePath;  // what the picture panel answers
  QString savePath;   // what the save panel answers
  bool opens = true;  // whether the system opener takes a file
  QStringList opened;
  nlohmann::ordered_json mia = {{"id", 7}, {"nickname", "米娅"}, {"avatar", ""}};
  nlohmann::ordered_json noa = {{"id", 8}, {"nickname", "诺亚"}, {"avatar", ""}};
};
