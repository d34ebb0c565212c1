/*
 * Sets up a signed-in state on the fake site for the editor tests and stands in for the user's
 * side of the dialogs. Questions, messages and opened files are recorded in the fixture, while
 * answers and paths come from fields a test can set beforehand.
 */
#include "authoring_helper.h"

#include "core/state/app_state.h"
#include "pages/authoring/post_editor_state.h"
#include "test_await.h"

AuthoringFixture::AuthoringFixture() {
  site.addUser(7, "mia", "米娅");
  site.addUser(8, "noa", "诺亚");
  posts = std::make_unique<FakeSitePosts>(*site.site);
  posts->user = mia;
  site.site->on("POST", "/api/v1/auth/logout", FakeReply::json(nlohmann::ordered_json{{"code", 0}}));
  state = site.startedState();
  site.signIn(*state, "mia");
}

AuthoringFixture::~AuthoringFixture() = default;

// The fake posts must follow the account, or they would still act for the previous user.
void AuthoringFixture::switchTo(const QString& login) {
  test::await(state->logout());
  site.signIn(*state, login);
  posts->user = login == QLatin1String("noa") ? noa : mia;
}

// The hooks capture the fixture, so it must outlive the feedback object.
void AuthoringFixture::attach(shared::Feedback& feedback) {
  feedback.confirm = [this](QString title, QString body, QString) -> QCoro::Task<bool> {
    questions.append(title);
    bodies.append(body);
    co_return answerYes;
  };
  feedback.message = [this](QString text) { messages.append(text); };
  feedback.pickImage = [this]() -> QCoro::Task<QString> { co_return QString(imagePath); };
  feedback.pickSavePath = [this]() -> QCoro::Task<QString> { co_return QString(savePath); };
  feedback.openFile = [this](QString path) {
    opened.append(path);
    return opens;
  };
}

std::unique_ptr<PostEditorState> AuthoringFixture::openEditor(qint64 id, const QString& search) {
  auto editor = std::make_unique<PostEditorState>();
  attach(editor->feedbackHooks());
  editor->setRoute(DeskRoute(QStringLiteral("editor"), QStringLiteral("编辑投稿"), search, QString(), id));
  editor->setAppState(state.get());
  // On failure the macro returns without a value, which only a void function allows, hence the
  // lambda. After a timeout the editor is still returned.
  [&] { QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 30000); }();
  return editor;
}

int AuthoringFixture::requests(const QString& path) const {
  return int(site.site->requestsTo("/api/v1/" + path).size());
}

QString AuthoringFixture::settingsPath() const {
  return state->supportDirectory() + QStringLiteral("/library.json");
}
