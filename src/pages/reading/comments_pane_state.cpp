/*
 * Reads a page of comments through the loader, turns the answer into tiles and sends the user's
 * writes. An answer goes from load() through the loader's changed signal to rebuild(), which has
 * the bodies rendered and then resets the model. Writes go through send(), which calls refresh()
 * once they succeeded, so rows change by reading the page again, not by patching them. start()
 * needs the app state to be set; until it has run, refresh() does nothing and openPage() only
 * notes the page. Coroutines that use the pane after a wait hold a QPointer to it and test it
 * first.
 */
#include "pages/reading/comments_pane_state.h"

#include <memory>
#include <utility>

#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "look/desk_route.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace comments {

namespace {
// A missing key, or a value that is no object, gives null, so nested lookups can be chained
// without a test at each level.
Json member(const Json& value, const char* key) {
  return value.is_object() && value.contains(key) ? value[key] : Json();
}
Json loadedReplies(const Json& comment) { return api::rows(member(member(comment, "children"), "data")); }
}  // namespace

bool isPinned(const Json& comment) {
  const Json flag = member(comment, "is_sticky");
  if (flag.is_boolean()) return flag.get<bool>();
  if (flag.is_number()) return flag == 1;
  return flag.is_string() && flag.get<std::string>() == "1";
}

Json pinnedFirst(const Json& rows) {
  Json pinned = Json::array();
  Json rest = Json::array();
  QSet<qint64> seen;
  // The first row of an id wins, whatever a later copy says about pinning: ids 5, 7 (pinned), 5, 9
  // come out as 7, 5, 9.
  for (const Json& row : api::rows(rows)) {
    const qint64 id = api::number(member(row, "id"));
    if (seen.contains(id)) continue;
    seen.insert(id);
    (isPinned(row) ? pinned : rest).push_back(row);
  }
  for (Json& row : rest) pinned.push_back(std::move(row));
  return pinned;
}

qint64 threadId(const Json& comment) {
  const qint64 parent = api::number(member(comment, "parent_id"));
  // Comment 12 without a parent and a reply with parent_id 12 both give 12, so pin() can tell a
  // top-level comment by this being its own id.
  return parent >= 1 ? parent : api::number(member(comment, "id"));
}

qint64 commentReplyCount(const Json& comment) {
  const Json children = member(comment, "children");
  const Json meta = member(children, "meta");
  // The counts can disagree, and the largest never falls below what is already loaded:
  // comment_count 2, a meta total of 5 and 3 loaded replies give 5.
  return std::max(
      {qint64(0), api::number(member(comment, "comment_count")), api::number(member(meta, "total")),
       api::number(member(member(meta, "pagination"), "total")), qint64(loadedReplies(comment).size())});
}

Json listParams(qint64 postId, qint64 parentId, int page) {
  // Top-level comments come newest first with their replies inside, the replies of one discussion
  // oldest first. write() relies on the first order when it goes to page 1 for a new comment.
  const bool top = parentId < 1;
  Json params = Json::object();
  params["post_id"] = postId;
  params["parent_id"] = parentId;
  params["page"] = page;
  params["per_page"] = perPage;
  params["order_by"] = "created_at";
  params["order"] = top ? "desc" : "asc";
  params["include"] = top ? "user,children.user,replyToUser" : "user,replyToUser";
  params["with[0]"] = "user";
  if (top) {
    params["with[1]"] = "children";
    params["sticky"] = "1";
  }
  return params;
}

std::optional<Json> likesParams(const Json& answer) {
  Json ids = Json::array();
  const Json list = api::rows(member(answer, "data"));
  for (const Json& row : list)
    if (row.contains("id")) ids.push_back(row["id"]);
  for (const Json& row : list)
    for (const Json& reply : loadedReplies(row))
      if (reply.contains("id")) ids.push_back(reply["id"]);
  if (ids.empty()) return std::nullopt;
  Json params = Json::object();
  params["relation"] = "upvote";
  params["type"] = "comment";
  // The numbering runs on from the comments into the replies: comments 4 and 9 with reply 6 under
  // 4 give ids[0]=4, ids[1]=9, ids[2]=6.
  for (size_t i = 0; i < ids.size(); ++i) params["ids[" + std::to_string(i) + "]"] = ids[i];
  return params;
}

QSet<qint64> likedIds(const Json& answer) {
  QSet<qint64> ids;
  const Json likes = member(answer, "_likes");
  // load() leaves "_likes" out when the likes could not be read; the page then counts as having
  // none.
  if (!likes.is_array()) return ids;
  for (const Json& item : likes) ids.insert(api::number(item));
  return ids;
}

bool mayPin(const std::optional<Json>& user, qint64 uid, qint64 postAuthorId) {
  // The post's author needs no permission entry. The test for at least 1 keeps uid 0 from matching
  // an author id that is still at its default of 0.
  if (uid >= 1 && uid == postAuthorId) return true;
  if (!user) return false;
  const Json permissions = member(*user, "permissions");
  if (!permissions.is_array()) return false;
  for (const Json& entry : permissions)
    if (entry.is_object() && api::text(member(entry, "name")) == QLatin1String("edit_others_comments"))
      return true;
  return false;
}

}  // namespace comments

CommentsPaneState::CommentsPaneState(QObject* parent)
    : QObject(parent),
      bodies(new CommentBodies(this)),
      loader(new AsyncPaneState(this)),
      rows(new CommentsModel(this)) {
  // rebuild() gives up while bodies are still being rendered; this signal runs it again to finish
  // the rows.
  connect(bodies, &CommentBodies::rendered, this, &CommentsPaneState::rebuild);
  connect(bodies, &CommentBodies::renderingChanged, this, &CommentsPaneState::changed);
  // Only a new answer rebuilds the rows: the pane also changes when a read starts or ends, and
  // rows rebuilt for nothing would make the tiles come and go.
  connect(loader, &AsyncPaneState::changed, this, [this] {
    // No answer counts as null, which is also what `rendered` starts as, so signals before the
    // first answer build nothing. A refresh that brings an equal answer leaves the rows alone too.
    const Json answer = loader->data() ? *loader->data() : Json();
    if (answer == rendered) return;
    rendered = answer;
    rebuild();
  });
  connect(loader, &AsyncPaneState::changed, this, &CommentsPaneState::changed);
  // Slots run in the order they were connected, so this one comes after the rebuild above: when
  // the bodies are ready at once, the model already holds the new page as pageShown() goes out.
  // Otherwise the rows follow later.
  connect(loader, &AsyncPaneState::changed, this, [this] {
    if (!pageChanging || loader->loading()) return;
    pageChanging = false;
    if (loader->hasData()) Q_EMIT pageShown();
  });
  QPointer<CommentsPaneState> self(this);
  // The loader keeps this function, so it holds the pane weakly. `self` is read only before the
  // first wait, because captures live in the function object and not in the coroutine's frame.
  loader->setLoader([self]() -> QCoro::Task<Json> {
    if (!self) throw ApiFailure(409, QStringLiteral("账号已切换"));
    auto loading = self->load();
    co_return co_await std::move(loading);
  });
}

CommentsPaneState::~CommentsPaneState() = default;

void CommentsPaneState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  // UniqueConnection keeps a state that is set a second time from emitting changed() twice.
  if (state) connect(state, &AppState::changed, this, &CommentsPaneState::changed, Qt::UniqueConnection);
  Q_EMIT fieldsChanged();
}

void CommentsPaneState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  Q_EMIT fieldsChanged();
}

void CommentsPaneState::setPostId(qint64 value) {
  if (post == value) return;
  // Nothing is read here; the next load() picks the new id up.
  post = value;
  Q_EMIT fieldsChanged();
}

void CommentsPaneState::setParentId(qint64 value) {
  if (parent == value) return;
  parent = value;
  Q_EMIT fieldsChanged();
}

void CommentsPaneState::setPostAuthorId(qint64 value) {
  if (author == value) return;
  author = value;
  // Whether tiles offer pinning depends on the author, so they are built again from the answer at
  // hand.
  rebuild();
  Q_EMIT fieldsChanged();
}

void CommentsPaneState::setClosed(bool value) {
  if (isClosed == value) return;
  isClosed = value;
  // Each tile carries canReply, which follows this flag.
  rebuild();
  Q_EMIT fieldsChanged();
}

void CommentsPaneState::start() {
  // A call without an app state leaves `begun` unset, so start() can be called again later; after
  // a real start further calls do nothing.
  if (begun || !state) return;
  begun = true;
  // Noted before the first read, so that accountMoved() also notices a change while that read is
  // under way.
  startUid = state->uid();
  startGeneration = state->generation();
  loader->setAppState(state);
  loader->start();
}

bool CommentsPaneState::accountMoved() const {
  // Either difference counts: the same uid with another generation is a move too.
  return begun && state && (state->uid() != startUid || state->generation() != startGeneration);
}

int CommentsPaneState::pageCount() const {
  return loader->data() ? SharedActions::pageCount(state_values::toVariant(*loader->data())) : 1;
}

QString CommentsPaneState::title() const {
  return discussion() ? QStringLiteral("讨论回复") : QStringLiteral("作品评论");
}

QString CommentsPaneState::subtitle() const {
  return isClosed ? QStringLiteral("作者已关闭评论") : QStringLiteral("交流感受，也欢迎补充作品信息。");
}

QString CommentsPaneState::emptyTitle() const {
  return discussion() ? QStringLiteral("这条讨论暂无回复") : QStringLiteral("还没有评论");
}

QString CommentsPaneState::emptyText() const {
  return discussion() ? QStringLiteral("回复可能已删除，或还没有人加入讨论。")
                      : QStringLiteral("写下第一条评论，和大家聊聊这部作品。");
}

QCoro::Task<Json> CommentsPaneState::load() {
  QPointer<AppState> app(state);
  if (!app) throw ApiFailure(401, QStringLiteral("请先登录墨舍账号"));
  // Post, parent and page are read before the first wait, so a later openPage() does not alter a
  // request under way. After that wait only locals are used; code added below must not touch the
  // pane without a guard, as it may be gone.
  auto reading = app->get(QStringLiteral("comment/list"), comments::listParams(post, parent, current));
  Json answer = co_await std::move(reading);
  if (const auto params = comments::likesParams(answer); params && app) {
    try {
      auto likes = app->get(QStringLiteral("user/followableIdList"), *params);
      const Json reply = co_await std::move(likes);
      // Kept inside the answer so that a change in the likes alone makes it differ from `rendered`
      // and rebuilds the rows.
      if (reply.is_object() && reply.contains("data")) answer["_likes"] = reply["data"];
    } catch (...) {
      // Without the likes every heart is drawn outlined.
    }
  }
  co_return answer;
}

QVariantMap CommentsPaneState::tileOf(const Json& comment, bool reply, const QSet<qint64>& likes,
                                      bool canPin) const {
  const auto member = [](const Json& value, const char* key) {
    return value.is_object() && value.contains(key) ? value[key] : Json();
  };
  const Json user = api::object(member(comment, "user"));
  const qint64 id = api::number(member(comment, "id"));
  const QString nickname = api::text(member(user, "nickname"));
  const qint64 uid = state ? state->uid() : 0;
  const bool pinned = comments::isPinned(comment);
  QVariantMap tile;
  tile["id"] = id;
  tile["threadId"] = comments::threadId(comment);
  // "author" is for display and has a fallback, while "nickname" stays as the site gave it,
  // possibly empty.
  tile["author"] = nickname.isEmpty() ? QStringLiteral("已注销用户") : nickname;
  tile["nickname"] = nickname;
  tile["authorId"] = api::number(member(user, "id"));
  tile["avatar"] = api::text(member(user, "avatar"));
  tile["date"] = shared::dateText(member(comment, "created_at"));
  // rebuild() comes here only after bodies->show() returned true; a body that is absent even so
  // shows as empty text.
  tile["body"] = bodies->body(api::text(member(comment, "content"))).value_or(QString());
  tile["pinned"] = pinned;
  tile["liked"] = likes.contains(id);
  tile["votes"] = api::number(member(comment, "vote_count"));
  tile["isReply"] = reply;
  tile["canReply"] = !isClosed;
  tile["canDelete"] = uid >= 1 && api::number(member(comment, "user_id")) == uid;
  tile["canPin"] = canPin && !reply;
  tile["pinText"] = pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶");
  // The recursion ends here, one level deep. Tiles of replies, and so all tiles of a discussion,
  // lack the keys set below, such as "replies" and "expanded".
  if (reply) return tile;
  QVariantList replies;
  for (const Json& child : api::rows(member(member(comment, "children"), "data")))
    replies.append(tileOf(child, true, likes, false));
  const qint64 count = std::max<qint64>(comments::commentReplyCount(comment), replies.size());
  // Must be built exactly as in toggleReplies(). Uid 7, post 30 and thread 12 give
  // "replies:7:30:12", so an opened thread stays open across reloads but not for another account.
  const QString key = QStringLiteral("replies:%1:%2:%3").arg(uid).arg(post).arg(comments::threadId(comment));
  const bool open = expanded.contains(key);
  // Counts loaded replies only, not the site's total. With 5 loaded it is 2: three are shown and
  // the toggle offers the other 2. With 2 loaded it is -1: both are shown and there is no toggle.
  const qsizetype beyond = replies.size() - comments::previewReplies;
  tile["replyCount"] = count;
  tile["showReplies"] = count >= 1;
  tile["replies"] = open || beyond <= 0 ? replies : replies.mid(0, comments::previewReplies);
  tile["hasToggle"] = beyond > 0;
  tile["expanded"] = open;
  tile["toggleText"] = open ? QStringLiteral("收起回复")
                            : QStringLiteral("展开剩余 ") + QString::number(std::max<qsizetype>(beyond, 0)) +
                                  QStringLiteral(" 条回复");
  tile["viewAllText"] = QStringLiteral("查看全部回复 · ") + QString::number(count);
  return tile;
}

void CommentsPaneState::rebuild() {
  Json list = Json::array();
  QSet<qint64> likes;
  if (loader->data() && loader->data()->is_object()) {
    const Json& answer = *loader->data();
    likes = comments::likedIds(answer);
    const Json data = answer.contains("data") ? answer["data"] : Json();
    // Replies of a discussion keep the order of the answer; only top-level comments are regrouped
    // and freed of repeated ids.
    list = discussion() ? api::rows(data) : comments::pinnedFirst(data);
  }
  // Every body of the page, rendered before the rows are built; what is not rendered yet goes to
  // a worker (a page of crafted comments must not hold the window) and the rows follow it.
  QStringList texts;
  for (const Json& row : list) {
    texts << api::text(api::member(row, "content"));
    if (!discussion())
      for (const Json& child : api::rows(api::member(api::member(row, "children"), "data")))
        texts << api::text(api::member(child, "content"));
  }
  // The old rows stay until the bodies are ready. The next run reads the loader's answer afresh,
  // so it builds whatever page is current by then.
  if (!bodies->show(texts)) return;
  QVariantList tiles;
  const bool canPin = !discussion() && state && comments::mayPin(state->user(), state->uid(), author);
  for (const Json& row : list) tiles.append(tileOf(row, discussion(), likes, canPin));
  rows->reset(std::move(tiles));
  if (revealId >= 1 && loader->hasData()) {
    // Cleared before the signal, so a later rebuild, say from toggleReplies(), does not move the
    // list again. The request is also dropped when the comment is not on this page.
    const qint64 wanted = std::exchange(revealId, 0);
    for (int row = 0; row < rows->count(); ++row)
      if (rows->tile(row).value(QStringLiteral("id")).toLongLong() == wanted) Q_EMIT commentShown(row);
  }
}

// The result points into the loader's answer and lasts only as long as that answer does. Callers
// copy what they need before they wait, since a reload can replace it meanwhile.
const Json* CommentsPaneState::find(qint64 id) const {
  if (!loader->data() || !loader->data()->is_object() || !loader->data()->contains("data")) return nullptr;
  const Json& list = (*loader->data())["data"];
  if (!list.is_array()) return nullptr;
  for (const Json& row : list) {
    // value() throws on anything but an object, so other rows are skipped before it is called.
    if (!row.is_object()) continue;
    if (api::number(row.value("id", Json())) == id) return &row;
    if (row.contains("children") && row["children"].is_object() && row["children"].contains("data") &&
        row["children"]["data"].is_array())
      for (const Json& child : row["children"]["data"])
        if (child.is_object() && api::number(child.value("id", Json())) == id) return &child;
  }
  return nullptr;
}

// A refresh starts a new read even while one is under way: an older read still out (a like
// racing a reload) would answer from before the change, so its answer is dropped. The rows shown
// stay until the new answer replaces them.
void CommentsPaneState::refresh() {
  if (!begun) return;
  ++version;
  loader->begin(true);
  Q_EMIT refreshed();
}

void CommentsPaneState::openPage(int page) {
  if (page < 1 || page == current) return;
  current = page;
  Q_EMIT changed();
  // Before start() the page is only noted, and the first read then uses it.
  if (!begun) return;
  // Set before begin(), so the handler in the constructor finds it however soon the loader
  // signals.
  pageChanging = true;
  loader->begin(true);
}

// Sends one write for the signed-in account; once it went through, the page reloads. A write
// whose answer arrives after the account moved on is refused and reloads nothing.
QCoro::Task<> CommentsPaneState::send(QString path, Json body, QString success, Sent sent) {
  QPointer<CommentsPaneState> self(this);
  QPointer<AppState> app(state);
  if (!app) co_return;
  // Taken before posting, so the check after the wait compares with the account that sent the
  // write.
  const qint64 uid = app->uid();
  const int generation = app->generation();
  // Shared, so the answer reaches send() even if run() works on a copy of the lambda.
  auto answer = std::make_shared<Json>();
  auto task = [app, path, body, uid, generation, answer]() -> QCoro::Task<> {
    if (!app) throw ApiFailure(409, QStringLiteral("账号已切换"));
    auto posting = app->post(path, body);
    *answer = co_await std::move(posting);
    // The site may have taken the write by now; throwing keeps its answer away from `sent` and
    // from the reload.
    if (!app || app->uid() != uid || app->generation() != generation)
      throw ApiFailure(409, QStringLiteral("账号已切换"));
  };
  auto running = feedbackTo.run(task, success);
  const bool done = co_await std::move(running);
  if (!done || !self) co_return;
  // Runs before refresh(), so what it sets, such as the page number in write(), already applies to
  // the read that follows.
  if (sent) sent(*answer);
  self->refresh();
}

QCoro::Task<> CommentsPaneState::like(qint64 id) {
  const Json* comment = find(id);
  if (!comment || !loader->data()) co_return;
  // The last answer decides the direction: with 12 in "_likes", like(12) sends comment/unvote,
  // otherwise comment/vote.
  const bool liked = comments::likedIds(*loader->data()).contains(id);
  Json body = Json::object();
  body["id"] = (*comment)["id"];
  co_await send(liked ? QStringLiteral("comment/unvote") : QStringLiteral("comment/vote"), body);
}

QCoro::Task<std::optional<QString>> CommentsPaneState::composeText(QString title) {
  // A composer given through setComposer() answers in place of the view. Without one the view is
  // asked by signal, and its text comes back through composed().
  if (composer) {
    auto asking = composer(title);
    co_return co_await std::move(asking);
  }
  Q_EMIT composeRequested(title);
  auto asking = composing.ask();
  const QString text = co_await std::move(asking);
  if (text.isEmpty()) co_return std::nullopt;
  co_return text;
}

void CommentsPaneState::composed(const QString& text) {
  // Blank text becomes empty, which composeText() turns into none; any other text keeps its outer
  // spaces.
  composing.answer(text.trimmed().isEmpty() ? QString() : text);
}

QCoro::Task<> CommentsPaneState::write() {
  if (!canWrite()) co_return;
  QPointer<CommentsPaneState> self(this);
  auto asking = composeText(QStringLiteral("发表评论"));
  const std::optional<QString> text = co_await std::move(asking);
  if (!text || !self || !self->feedbackTo.shown()) co_return;
  Json body = Json::object();
  body["post_id"] = self->post;
  body["content"] = text->toStdString();
  body["include"] = "user";
  // The new comment is the newest: it stands on the first page, after the pinned ones, and the
  // list brings it into view once that page has arrived.
  auto shown = [self](const Json& answer) {
    if (!self) return;
    self->revealId = api::number(api::object(api::object(answer).value("data", Json())).value("id", Json()));
    // Only the number changes here, because send() refreshes right after this; openPage() would
    // start a read of its own and also bring pageShown().
    if (self->current != 1) {
      self->current = 1;
      Q_EMIT self->changed();
    }
  };
  co_await self->send(QStringLiteral("comment/create"), body, QStringLiteral("评论已发布"), shown);
}

QCoro::Task<> CommentsPaneState::reply(qint64 id) {
  const Json* found = find(id);
  if (!found || isClosed) co_return;
  // A copy, because a reload while the user is typing can replace the answer `found` points into.
  const Json comment = *found;
  QPointer<CommentsPaneState> self(this);
  const Json user = api::object(comment.value("user", Json()));
  auto asking = composeText(QStringLiteral("回复 ") + api::text(user.value("nickname", Json())));
  const std::optional<QString> text = co_await std::move(asking);
  if (!text || !self || !self->feedbackTo.shown()) co_return;
  Json body = Json::object();
  body["post_id"] = self->post;
  // An answer to a reply joins the same thread: replying to reply 31 of thread 12 sends parent_id
  // 12 and reply_to_id 31.
  body["parent_id"] = comments::threadId(comment);
  body["reply_to_id"] = comment["id"];
  body["content"] = text->toStdString();
  body["include"] = "user";
  co_await self->send(QStringLiteral("comment/create"), body, QStringLiteral("回复已发布"));
}

QCoro::Task<> CommentsPaneState::remove(qint64 id) {
  const Json* found = find(id);
  // Ownership is tested again here, since the account may have changed after the tile got its
  // canDelete.
  if (!found || !state || api::number(found->value("user_id", Json())) != state->uid()) co_return;
  Json body = Json::object();
  body["id"] = (*found)["id"];
  QPointer<CommentsPaneState> self(this);
  auto asking = feedbackTo.ask(QStringLiteral("删除这条评论？"), QStringLiteral("删除后无法恢复。"),
                               QStringLiteral("删除"));
  const bool yes = co_await std::move(asking);
  if (!yes || !self) co_return;
  co_await self->send(QStringLiteral("comment/delete"), body);
}

QCoro::Task<> CommentsPaneState::pin(qint64 id) {
  const Json* found = find(id);
  if (!found || discussion() || !state || !comments::mayPin(state->user(), state->uid(), author)) co_return;
  if (comments::threadId(*found) != id) co_return;  // replies are never pinned
  // Read before the question, so what is sent matches the wording the user agreed to, even if the
  // page reloads meanwhile.
  const bool pinned = comments::isPinned(*found);
  Json body = Json::object();
  body["id"] = (*found)["id"];
  body["state_key"] = "is_sticky";
  body["state_value"] = !pinned;
  QPointer<CommentsPaneState> self(this);
  auto asking = feedbackTo.ask(pinned ? QStringLiteral("取消置顶？") : QStringLiteral("置顶这条评论？"),
                               QStringLiteral("将同步修改这篇作品的评论排序。"), QStringLiteral("确认"));
  const bool yes = co_await std::move(asking);
  if (!yes || !self) co_return;
  co_await self->send(QStringLiteral("comment/updateState"), body);
}

// An id that is not on the loaded page ends this and the next three without a request, as find()
// gives null.
void CommentsPaneState::toggleLike(qint64 id) { feedbackTo.launch(like(id)); }
void CommentsPaneState::replyTo(qint64 id) { feedbackTo.launch(reply(id)); }
void CommentsPaneState::deleteComment(qint64 id) { feedbackTo.launch(remove(id)); }
void CommentsPaneState::togglePin(qint64 id) { feedbackTo.launch(pin(id)); }
void CommentsPaneState::writeComment() { feedbackTo.launch(write()); }

void CommentsPaneState::toggleReplies(qint64 threadId) {
  // The same key as in tileOf(); a thread not in the set is folded. Nothing is read from the site,
  // the rows are only built again from the loaded answer.
  const QString key =
      QStringLiteral("replies:%1:%2:%3").arg(state ? state->uid() : 0).arg(post).arg(threadId);
  if (expanded.contains(key))
    expanded.remove(key);
  else
    expanded.insert(key);
  rebuild();
}

void CommentsPaneState::viewAll(qint64 threadId) { Q_EMIT discussionRequested(threadId); }

void CommentsPaneState::openAuthor(qint64 userId) {
  // An id below 1 opens nothing.
  if (userId >= 1)
    shared::openRoute(feedbackTo.context,
                      DeskRoute(QStringLiteral("author"), QStringLiteral("作者主页"), {}, {}, userId, 1));
}
