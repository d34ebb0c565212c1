/*
 * Reads one post through an AsyncPaneState and turns the answer into the properties a view binds
 * to. The app state, post id and preview flag have to be set before start(), which captures the
 * account and gives load() to the pane. The pane's changed signal then leads to answerChanged(),
 * which stores the record, starts the body conversion and adds the post to the history. The post's
 * getters read that record, while the converted body arrives later. Coroutines hold QPointers to
 * the page and the app state, since either can be destroyed while they wait.
 */
#include "pages/reading/article_page_state.h"

#include "core/diagnostics/zone.h"
#include "core/media/worker.h"
#include "core/net/api.h"
#include "core/net/site_api.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "look/desk_route.h"
#include "ui/async_pane_state.h"
#include "ui/page_feedback.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace {

// Gives null for a missing key or a value that is no object, so lookups can be nested, as in user
// and then nickname, without a test at each step.
Json field(const Json& record, const char* key) {
  return record.is_object() && record.contains(key) ? record[key] : Json();
}

}  // namespace

ArticlePageState::ArticlePageState(QObject* parent) : QObject(parent), paneState(new AsyncPaneState(this)) {
  connect(paneState, &AsyncPaneState::changed, this, &ArticlePageState::answerChanged);
}

ArticlePageState::~ArticlePageState() = default;

// The old state is disconnected before the new one is connected, so changed() follows one state at
// a time. Setting another state after start() does not load again.
void ArticlePageState::setAppState(AppState* value) {
  if (state == value) return;
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  if (state) connect(state, &AppState::changed, this, &ArticlePageState::changed);
  Q_EMIT changed();
}

void ArticlePageState::setPostId(qint64 value) {
  if (id == value) return;
  id = value;
  Q_EMIT changed();
}

void ArticlePageState::setPreview(bool value) {
  if (previewMode == value) return;
  previewMode = value;
  Q_EMIT changed();
}

// Runs once. Without a state it returns before begun is set, so a later call can still start the
// page.
void ArticlePageState::start() {
  if (begun || !state) return;
  begun = true;
  capturedUid = state->uid();
  capturedGeneration = state->generation();
  // A preview is never cached nor shown from a cache.
  paneState->setCacheKey(previewMode ? QString() : QStringLiteral("article:") + QString::number(id));
  paneState->setAppState(state);
  QPointer<ArticlePageState> self(this);
  // The loader holds the page weakly: if the page is gone, the call ends in a failure instead of
  // reaching into it.
  paneState->setLoader([self]() -> QCoro::Task<Json> {
    if (!self) throw ApiFailure(409, QStringLiteral("账号已切换"));
    return self->load();
  });
  paneState->start();
}

QCoro::Task<Json> ArticlePageState::load() {
  QPointer<ArticlePageState> self(this);
  QPointer<AppState> app(state);
  // The mode and the captured account are copied before the request, because the page may no
  // longer exist when the answer arrives; nothing after the co_await reads a member.
  const bool previewing = previewMode;
  const qint64 owner = capturedUid;
  const int generation = capturedGeneration;
  if (previewing && owner < 1) throw ApiFailure(401, QStringLiteral("请先登录草稿所属账号"));
  if (!app) throw ApiFailure(409, QStringLiteral("账号已切换"));
  Json params = Json::object();
  params["id"] = id;
  // A preview leaves out the favorited and upvoted flags, so favorite() reads false for it unless
  // the site sends the flag anyway.
  params["include"] = previewing ? "user,tags,categories" : "user,tags,categories,favorited,upvoted";
  if (previewing) params["exclude_view"] = 1;
  Json reply = co_await app->get(QStringLiteral("post/info"), std::move(params));
  if (!previewing) co_return reply;
  // Only the author sees an unpublished post, and only for the account that asked.
  const Json data = api::object(field(reply, "data"));
  // With uid 7 and generation 3 captured, the answer passes only if both still hold and its
  // user_id is 7. The same uid with generation 4 is refused too. Throwing here keeps the draft
  // from being returned to the pane.
  if (!app || app->uid() != owner || app->generation() != generation ||
      api::number(field(data, "user_id")) != owner)
    throw ApiFailure(403, QStringLiteral("仅作者本人可以查看这篇草稿"));
  co_return reply;
}

// The pane also signals changes that bring no new data; comparing with the last answer avoids
// converting the same body again. convertBody() comes before postChanged() so that the view
// already sees converting as true.
void ArticlePageState::answerChanged() {
  const std::optional<Json>& shown = paneState->data();
  if (!shown || *shown == answer) return;
  answer = *shown;
  record = api::object(field(answer, "data"));
  convertBody(field(record, "content"));
  Q_EMIT postChanged();
  recordHistory();
}

void ArticlePageState::convertBody(Json content) {
  // The conversion runs on a worker, the body's decoding to text included: a long or crafted body
  // must not hold the window. The rest of the post shows meanwhile; the body and its cards follow.
  const quint64 ticket = ++conversion;
  convertingBody = true;
  // The values are passed as parameters, not captured: parameters live in the coroutine's frame,
  // while captures would go with the temporary lambda at the first suspension.
  zone::detach([](QPointer<ArticlePageState> self, quint64 ticket, Json content) -> QCoro::Task<> {
    // Named first: GCC 12 mishandles temporaries that live across a co_await.
    auto work = [content = std::move(content)] { return ReaderDocument::parse(api::text(content)); };
    auto converting = media_worker::run(std::move(work));
    ReaderDocument converted = co_await std::move(converting);
    if (!self || ticket != self->conversion) co_return;  // gone, or a newer answer superseded it
    self->document = std::move(converted);
    self->convertingBody = false;
    Q_EMIT self->postChanged();
  }(this, ticket, std::move(content)));
}

void ArticlePageState::recordHistory() {
  if (historyDone || previewMode || !state || accountSwitched()) return;
  // Set before the write begins, so a reloaded post is not recorded a second time, and a failed
  // write is not repeated.
  historyDone = true;
  QPointer<AppState> app(state);
  zone::detach([](QPointer<AppState> app, Json post) -> QCoro::Task<> {
    try {
      if (app) co_await app->addHistory(std::move(post));
    } catch (...) {
      // The history is a convenience: a failed write is not worth a message.
    }
  }(app, record));
}

// Concerns previews only, and is false until start() has captured an account.
bool ArticlePageState::accountSwitched() const {
  return previewMode && begun &&
         (!state || state->uid() != capturedUid || state->generation() != capturedGeneration);
}

QString ArticlePageState::title() const { return api::text(field(record, "title")); }

QVariantMap ArticlePageState::author() const {
  return state_values::toVariant(api::object(field(record, "user"))).toMap();
}

QString ArticlePageState::authorName() const {
  const QString name = api::text(field(api::object(field(record, "user")), "nickname"));
  return name.isEmpty() ? QStringLiteral("墨舍作者") : name;
}

qint64 ArticlePageState::authorId() const {
  return api::number(field(api::object(field(record, "user")), "id"));
}

QString ArticlePageState::metaLine() const {
  return shared::dateText(field(record, "created_at")) + QStringLiteral("  ·  ") +
         QString::number(api::number(field(record, "view_count"))) + QStringLiteral(" 次阅读");
}

// openCategory() takes an index into this list, so the order here has to match what the view
// shows.
QVariantList ArticlePageState::categories() const {
  QVariantList out;
  for (const Json& category : api::rows(field(record, "categories")))
    out << QVariantMap{{"id", api::number(field(category, "id"))},
                       {"name", api::text(field(category, "name"))}};
  return out;
}

QVariantList ArticlePageState::resources() const {
  QVariantList out;
  for (const ResourceBox& box : document.resources()) {
    QVariantList links;
    for (const auto& [label, address] : box.links)
      links << QVariantMap{{"label", label}, {"address", address}};
    out << QVariantMap{{"title", box.title}, {"details", box.details()}, {"links", links}};
  }
  return out;
}

// Only a JSON true closes the comments; a missing flag, a number or a string counts as open.
bool ArticlePageState::commentsClosed() const {
  const Json locked = field(record, "is_locked");
  return locked.is_boolean() && locked.get<bool>();
}

bool ArticlePageState::favorite() const {
  const Json value = field(record, "favorited");
  return value.is_boolean() && value.get<bool>();
}

// For post 42 this is the site's origin followed by /archives/42; without a state only the path
// remains.
QString ArticlePageState::sourceUrl() const {
  const QString origin = state ? state->site().origin() : QString();
  return origin + QStringLiteral("/archives/") + QString::number(id);
}

QString ArticlePageState::siteButtonText() const {
  return previewMode ? QStringLiteral("在官网查看草稿") : QStringLiteral("在官网查看原文");
}

double ArticlePageState::fontSize() const { return state ? state->fontSize() : 17; }

// favoriteTask() runs up to its first suspension as soon as it is called, so favoriteRunning is
// already set when a second click arrives.
void ArticlePageState::toggleFavorite(QQuickItem* context) {
  if (favoriteRunning || !state) return;
  shared::Feedback::at(context, QStringLiteral("article")).launch(favoriteTask(context));
}

QCoro::Task<> ArticlePageState::favoriteRequest(QPointer<ArticlePageState> self, QPointer<AppState> app,
                                                bool was, Json postId) {
  if (!app) co_return;
  Json body = Json::object();
  body["id"] = postId;
  co_await app->post(was ? QStringLiteral("post/unfavorite") : QStringLiteral("post/favorite"),
                     std::move(body));
  if (self) {
    // Reached only when the request did not throw, so the shown favourite changes after the site
    // has accepted it. The value comes from the state at the click, not from a second read.
    self->record["favorited"] = !was;
    Q_EMIT self->postChanged();
  }
}

QCoro::Task<> ArticlePageState::favoriteTask(QPointer<QQuickItem> context) {
  QPointer<ArticlePageState> self(this);
  favoriteRunning = true;
  Q_EMIT postChanged();
  const bool was = favorite();
  // The id is sent back in the JSON form in which the site delivered it.
  const Json postId = field(record, "id");
  QPointer<AppState> app(state);
  // Named first: GCC 12 mishandles temporaries inside a co_await expression.
  std::function<QCoro::Task<>()> request = [self, app, was, postId]() -> QCoro::Task<> {
    // This lambda is no coroutine itself: it passes its captures as arguments, so
    // favoriteRequest() owns copies and does not depend on the lambda's lifetime.
    return favoriteRequest(self, app, was, postId);
  };
  auto running = shared::action(context, std::move(request));
  co_await std::move(running);
  if (self) {
    self->favoriteRunning = false;
    Q_EMIT self->postChanged();
  }
}

void ArticlePageState::copyLink(QQuickItem* context) { zone::detach(shared::copy(context, sourceUrl())); }

void ArticlePageState::openOnSite(QQuickItem* context) {
  // The draft of post 42 opens at /archives/42/preview.
  const QString address = sourceUrl() + (previewMode ? QStringLiteral("/preview") : QString());
  zone::detach(shared::openLink(context, address, true, {}));
}

void ArticlePageState::openAuthor(QQuickItem* context) {
  shared::openRoute(context,
                    DeskRoute(QStringLiteral("author"), QStringLiteral("作者主页"), {}, {}, authorId()));
}

void ArticlePageState::openCategory(QQuickItem* context, int index) {
  const QVariantList list = categories();
  // The list is built anew from the current record, so an index from an older one may be out of
  // range; it is then ignored.
  if (index < 0 || index >= list.size()) return;
  const QVariantMap category = list[index].toMap();
  shared::openRoute(context, DeskRoute(QStringLiteral("posts"), category.value("name").toString(), {}, {},
                                       category.value("id").toLongLong()));
}

// Uses the id the page was given, so it works before the post has loaded.
void ArticlePageState::continueEditing(QQuickItem* context) {
  shared::openRoute(context, DeskRoute(QStringLiteral("editor"), QStringLiteral("编辑投稿"), {}, {}, id));
}

void ArticlePageState::openResource(QQuickItem* context, const QString& address) {
  zone::detach(shared::openLink(context, address, false));
}

void ArticlePageState::copyResource(QQuickItem* context, const QString& address) {
  zone::detach(shared::copy(context, address));
}

// The size is not kept here; fontSize() reads it back from the app state.
void ArticlePageState::setFontSize(double size) {
  if (state) zone::detach(state->setFont(size));
}
