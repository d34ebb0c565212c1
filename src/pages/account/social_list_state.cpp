/*
 * Loads one page of notifications, announcements or own comments, turns each row into a card map,
 * and sends the user's writes back. The loader's answer is kept in `answer` and its cards in
 * `cards`, with comment texts still raw; shown() derives the displayed rows from them, again each
 * time rendered bodies arrive. The pane starts once, when state and route have both been set.
 * Marking as read and deleting all pass through write(), which allows one request at a time and
 * reloads the pane after a success, so the rows change by way of a new answer. Tabs and pages are
 * opened as new routes and do not alter this object.
 */
#include "pages/account/social_list_state.h"

#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace social_list {

namespace {
constexpr int perPage = 15;

// Gives null for a missing key and for a value that is no object, so lookups can be nested:
// member(member(row, "post"), "title") needs no check when the post is null.
Json member(const Json& value, const char* key) {
  return value.is_object() && value.contains(key) ? value[key] : Json();
}
// A key that holds JSON null counts as absent.
bool present(const Json& value, const char* key) { return !member(value, key).is_null(); }
}  // namespace

QString tabOf(const DeskRoute& route) {
  return route.status().isEmpty() ? QStringLiteral("reply") : route.status();
}

Read readFor(const DeskRoute& route, qint64 uid) {
  Json params = Json::object();
  params["page"] = route.page();
  params["per_page"] = perPage;
  if (route.kind() == QLatin1String("myComments")) {
    // Own comments are selected by user id; the notification read below sends no id.
    params["id"] = uid;
    params["include"] = "post:simple,user";
    params["with[0]"] = "post";
    params["with[1]"] = "user";
    return {QStringLiteral("user/comment"), params};
  }
  const QString tab = tabOf(route);
  // Announcements take only the paging parameters, so this returns before the action and the
  // related records are added.
  if (tab == QLatin1String("system")) return {QStringLiteral("announce/list"), params};
  params["action"] = tab.toStdString();
  params["include"] = "user,causer,subject";
  params["with[0]"] = "user";
  params["with[1]"] = "causer";
  params["with[2]"] = "subject";
  return {QStringLiteral("user/notification"), params};
}

QVariantMap card(const Json& row, const QString& tab, bool ownComments, qint64 uid) {
  QVariantMap card;
  // Every key gets a default first, so the view finds the same set on each kind of card, including
  // the announcement that returns early.
  card["id"] = state_values::toVariant(member(row, "id"));
  card["date"] = shared::dateText(member(row, "created_at"));
  card["quote"] = QString();
  card["unread"] = false;
  card["canDelete"] = false;
  card["canMarkRead"] = false;
  card["actor"] = QVariantMap();
  card["actorId"] = 0;
  card["header"] = QString();
  // `ownComments` has to be tested as well, because `tab` is derived from the route's status
  // whatever the route's kind.
  if (!ownComments && tab == QLatin1String("system")) {
    const QString title = api::text(member(row, "title"));
    card["kind"] = QStringLiteral("system");
    card["title"] = title.isEmpty() ? QStringLiteral("系统公告") : title;
    card["body"] = api::text(member(row, "content"));
    card["postId"] = 0;
    card["canOpen"] = false;
    return card;
  }
  qint64 postId = 0;
  if (ownComments) {
    card["kind"] = QStringLiteral("comment");
    postId = api::number(member(row, "post_id"));
    const QString title = api::text(member(member(row, "post"), "title"));
    card["title"] = title.isEmpty() ? QStringLiteral("原作品已删除或不可见") : title;
    card["body"] = api::text(member(row, "content"));
    // rebuild() passes uid 0 when it has no state; the first test keeps that from matching a
    // user_id that also reads as 0.
    card["canDelete"] = uid > 0 && api::number(member(row, "user_id")) == uid;
  } else {
    card["kind"] = QStringLiteral("notice");
    const Json subject = api::object(member(row, "subject"));
    const bool onPost = api::text(member(row, "subject_type")) == QLatin1String("post");
    // The subject is either the post itself or something that belongs to one. A "post" subject
    // with id 42 gives 42; another subject with id 7 and post_id 42 gives 42 as well.
    postId = onPost ? api::number(member(subject, "id")) : api::number(member(subject, "post_id"));
    const Json actor = api::object(member(row, "user"));
    // A row without read_at counts as unread too, since member() gives null for it.
    const bool unread = member(row, "read_at").is_null();
    const QString nickname = api::text(member(actor, "nickname"));
    const bool like = tab == QLatin1String("vote");
    card["unread"] = unread;
    card["canMarkRead"] = unread;
    card["actor"] = state_values::toVariant(actor);
    card["actorId"] = api::number(member(actor, "id"));
    // An unread reply by "A" to a comment reads "● A 回复了你的评论"; once read, the leading dot is gone.
    card["header"] = (unread ? QStringLiteral("● ") : QString()) +
                     (nickname.isEmpty() ? QStringLiteral("墨舍用户") : nickname) + QLatin1Char(' ') +
                     (like ? QStringLiteral("赞了你的") : QStringLiteral("回复了你的")) +
                     (onPost ? QStringLiteral("作品") : QStringLiteral("评论"));
    card["title"] = QString();
    // A missing or empty title falls back to the content, so subjects without a title still show
    // some text.
    const QString subjectText = present(subject, "title") && !api::text(subject["title"]).isEmpty()
                                    ? api::text(subject["title"])
                                    : api::text(member(subject, "content"));
    // A like has no text of its own, so the liked subject becomes the body. A reply shows its own
    // text as the body and the subject as the quote.
    if (like) {
      card["body"] = subjectText;
    } else {
      const Json causer = member(row, "causer");
      const QString reply = api::text(member(causer, "content"));
      // The fallback is for a missing or null content; a reply whose content is an empty string
      // stays empty.
      card["body"] = present(causer, "content") ? reply : QStringLiteral("原回复已删除或不可见");
      if (!subject.empty()) card["quote"] = subjectText;
    }
  }
  card["postId"] = postId;
  card["canOpen"] = postId >= 1;
  return card;
}

QStringList commentTexts(const QVariantMap& card) {
  if (card.value("kind").toString() == QLatin1String("system")) return {};
  // Must cover the texts withBodies() looks up. One left out here would not be handed to
  // CommentBodies::show(), and its card would have no source for that body.
  QStringList texts{card.value("body").toString()};
  if (const QString quote = card.value("quote").toString(); !quote.isEmpty()) texts << quote;
  return texts;
}

// The bodies are those of the article's comments: stickers and bare picture addresses as pictures.
QVariantMap withBodies(QVariantMap card, const CommentBodies& bodies) {
  card["pending"] = false;
  if (card.value("kind").toString() == QLatin1String("system")) return card;
  const std::optional<QString> body = bodies.body(card.value("body").toString());
  const QString quoteText = card.value("quote").toString();
  // An empty quote becomes an optional that holds an empty string, not an empty optional, so a
  // card without a quote waits for its body alone.
  const std::optional<QString> quote = quoteText.isEmpty() ? QString() : bodies.body(quoteText);
  // Body and quote appear together: with the body ready and the quote still missing, both stay
  // blank.
  const bool pending = !body || !quote;
  card["pending"] = pending;
  card["body"] = pending ? QString() : *body;
  card["quote"] = pending ? QString() : *quote;
  return card;
}

}  // namespace social_list

SocialListState::SocialListState(QObject* parent)
    : QObject(parent),
      bodies(new CommentBodies(this)),
      loader(new AsyncPaneState(this)),
      rows(new AccountRowsModel(this)) {
  connect(loader, &AsyncPaneState::changed, this, &SocialListState::rebuild);
  // The rendered bodies take the places of the placeholders, in the rows already shown.
  connect(bodies, &CommentBodies::rendered, this, [this] {
    bodies->show(commentTexts());
    rows->update(shown());
  });
  connect(bodies, &CommentBodies::renderingChanged, this, &SocialListState::changed);
}

void SocialListState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  configure();
  Q_EMIT appStateChanged();
}

void SocialListState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  Q_EMIT appStateChanged();
}

void SocialListState::setRoute(const DeskRoute& value) {
  current = value;
  routeGiven = true;
  configure();
  Q_EMIT appStateChanged();
}

// The pane starts once both the state and the route are in.
void SocialListState::configure() {
  // The setters may come in either order; the first call that finds both values goes on. `started`
  // makes later calls return, so the loader keeps the route it captured.
  if (!state || !routeGiven || started) return;
  started = true;
  QPointer<AppState> app(state);
  const DeskRoute route = current;
  // Captures a guarded state and a copy of the route instead of `this`. The uid is asked for on
  // each run, so a reload uses the one current at that time.
  loader->setLoader([app, route]() -> QCoro::Task<Json> {
    if (!app) throw ApiFailure(401, QStringLiteral("请先登录墨舍账号"));
    const social_list::Read read = social_list::readFor(route, app->uid());
    co_return co_await app->get(read.path, read.params);
  });
  // The loader function and the state are both in place before start().
  loader->setAppState(state);
  loader->start();
}

// Only a new answer rebuilds the rows (the pane also changes when a read starts or ends). They are
// shown at once, each body as a placeholder until the worker has rendered it.
void SocialListState::rebuild() {
  const Json latest = loader->data() ? *loader->data() : Json();
  // `answer` begins as null, so changes of the pane before the first data stop here. If the pane
  // later drops its data, the null differs from the old answer and the rows are emptied.
  if (latest == answer) return;
  answer = latest;
  cards.clear();
  const Json list = api::rows(answer.is_object() && answer.contains("data") ? answer["data"] : Json());
  const qint64 uid = state ? state->uid() : 0;
  // One card per row, in the answer's order; deleteComment() relies on this to find the row again
  // by index.
  for (const Json& row : list) cards.append(social_list::card(row, tab(), ownComments(), uid));
  // The texts are handed over before shown() asks for their rendered form.
  bodies->show(commentTexts());
  rows->reset(shown());
}

QStringList SocialListState::commentTexts() const {
  QStringList texts;
  for (const QVariant& card : cards) texts << social_list::commentTexts(card.toMap());
  return texts;
}

QVariantList SocialListState::shown() const {
  QVariantList out;
  out.reserve(cards.size());
  // Works on a copy, so `cards` keeps the raw texts. They are the keys for the next lookup, and
  // display HTML stored in their place would not match.
  for (const QVariant& card : cards) out.append(social_list::withBodies(card.toMap(), *bodies));
  return out;
}

QString SocialListState::title() const {
  return ownComments() ? QStringLiteral("我的评论") : QStringLiteral("通知");
}

QString SocialListState::subtitle() const {
  return ownComments() ? QStringLiteral("管理自己发布的评论，继续参与讨论。")
                       : QStringLiteral("与你有关的每一次回应。");
}

QVariantList SocialListState::tabs() const {
  return {QVariantMap{{"label", "回复"}, {"tab", "reply"}}, QVariantMap{{"label", "点赞"}, {"tab", "vote"}},
          QVariantMap{{"label", "系统"}, {"tab", "system"}}};
}

void SocialListState::markReadAt(int row) { feedbackTo.launch(markRead(row)); }
void SocialListState::markAll() { feedbackTo.launch(markAllRead()); }
void SocialListState::deleteAt(int row) { feedbackTo.launch(deleteComment(row)); }

// The arguments are taken by value because the coroutine still uses them after it has been
// suspended.
QCoro::Task<> SocialListState::write(QString path, Json body,
                                     std::optional<std::pair<QString, QString>> question) {
  if (!state || working) co_return;
  QPointer<SocialListState> self(this);
  const shared::Feedback feedback = feedbackTo;
  if (question) {
    const QString action =
        path == QLatin1String("comment/delete") ? QStringLiteral("删除") : QStringLiteral("确认");
    auto asking = feedback.ask(question->first, question->second, action);
    const bool yes = co_await std::move(asking);
    // The list or its state may have gone while the question was open.
    if (!yes || !self || !self->state) co_return;
  }
  working = true;
  Q_EMIT changed();
  QPointer<AppState> app(state);
  bool done = false;
  // `done` is captured by reference to this coroutine's frame, which stays alive because `running`
  // is awaited before the frame ends.
  auto task = [app, path, body, &done]() -> QCoro::Task<> {
    if (!app) co_return;
    co_await app->post(path, body);
    // Reached only if the post did not throw, which is how the code after the wait tells success
    // from failure.
    done = true;
  };
  auto running = feedback.run(task);
  co_await std::move(running);
  if (!self) co_return;
  self->working = false;
  Q_EMIT self->changed();
  // Only a write that went through reloads; a failed one leaves the list as it was.
  if (done) self->loader->reload();
}

QCoro::Task<> SocialListState::markRead(int row) {
  const QVariantMap card = rows->card(row);
  // False for own comments, announcements and notices already read, and also for a map that lacks
  // the key.
  if (!card.value("canMarkRead").toBool()) co_return;
  Json body = Json::object();
  // The id is sent as text inside a list: a card with id 7 gives ["7"].
  body["ids"] = Json::array({card.value("id").toString().toStdString()});
  body["action"] = tab().toStdString();
  co_await write(QStringLiteral("user/makeNotificationAsRead"), body, std::nullopt);
}

QCoro::Task<> SocialListState::markAllRead() {
  // Comments of one's own carry no read state.
  if (ownComments()) co_return;
  const std::pair<QString, QString> question{QStringLiteral("全部标为已读？"),
                                             QStringLiteral("将同步更新官网中当前分类的通知状态。")};
  // Announcements have an endpoint of their own and need no action, so the body stays an empty
  // object.
  if (tab() == QLatin1String("system")) {
    co_await write(QStringLiteral("user/makeAnnounceAsRead"), Json::object(), question);
    co_return;
  }
  Json body = Json::object();
  body["all"] = true;
  body["action"] = tab().toStdString();
  co_await write(QStringLiteral("user/makeNotificationAsRead"), body, question);
}

QCoro::Task<> SocialListState::deleteComment(int row) {
  const QVariantMap card = rows->card(row);
  if (!card.value("canDelete").toBool()) co_return;
  // The id goes back as the site sent it.
  Json body = Json::object();
  const Json list = loader->data() ? api::rows((*loader->data())["data"]) : Json::array();
  // `row` indexes the raw answer directly, which works because rebuild() made one card for each
  // entry in the same order. The card's id has been through a QVariant, so it is not used.
  body["id"] = row < int(list.size()) && list[row].contains("id") ? list[row]["id"] : Json();
  const std::pair<QString, QString> question{QStringLiteral("删除这条评论？"),
                                             QStringLiteral("删除后无法恢复。")};
  co_await write(QStringLiteral("comment/delete"), body, question);
}

void SocialListState::chooseTab(const QString& value) {
  // The tab travels as the route's status, where tabOf() reads it back, and a new tab begins at
  // page 1.
  shared::openRoute(feedbackTo.context,
                    DeskRoute(QStringLiteral("notifications"), QStringLiteral("通知"), {}, value, 0, 1));
}

void SocialListState::openPage(int page) { shared::openRoute(feedbackTo.context, current.at(page)); }

void SocialListState::openPost(int row) {
  const qint64 id = rows->card(row).value("postId").toLongLong();
  // Announcements and rows whose post is unknown have postId 0, and a missing key also converts to
  // 0, so neither opens anything.
  if (id >= 1)
    shared::openRoute(feedbackTo.context,
                      DeskRoute(QStringLiteral("article"), QStringLiteral("作品详情"), {}, {}, id, 1));
}

void SocialListState::openActor(int row) {
  const qint64 id = rows->card(row).value("actorId").toLongLong();
  // Only notices can carry an actor; the other kinds keep the default 0 and are ignored here.
  if (id >= 1)
    shared::openRoute(feedbackTo.context,
                      DeskRoute(QStringLiteral("author"), QStringLiteral("作者主页"), {}, {}, id, 1));
}
