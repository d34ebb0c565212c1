/*
 * Runs one private message page, which is a thread when kind() is "dm" and a list otherwise.
 * setRoute() has to come before setAppState(), which uses the kind and the peer id to build the
 * conversation or start the list. start() launches run(), which loads and then sets a repeating
 * timer for poll(), until the page leaves the front or closes. Thread changes pass through
 * rebuild() into the bubble model, while list results are converted by rowsOf().
 */
#include "pages/messages/private_page_state.h"

#include <QGuiApplication>
#include <QUrl>

#include "core/chat/chat_records.h"
#include "core/diagnostics/zone.h"
#include "core/media/media.h"
#include "core/messages/private_lists.h"
#include "core/messages/private_records.h"
#include "core/net/api.h"
#include "core/net/service_api.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"
#include "ui/ui_values.h"

PrivatePageState::PrivatePageState(QObject* parent) : QObject(parent), timers(timers::qt()) {
  // Without a GUI application there are no state changes to listen to.
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState value) {
      if (followsApplication) applyLifecycle(value);
    });
  }
  // The view's file panel answers through `filePicked`; the question is open before it shows.
  feedbackTo.pickImage = [self = QPointer<PrivatePageState>(this)]() -> QCoro::Task<QString> {
    if (!self) co_return QString();
    QCoro::Task<QString> asking = self->filePick.ask();
    Q_EMIT self->fileRequested();
    co_return co_await std::move(asking);
  };
  listPane.setLoader([this]() -> QCoro::Task<Json> {
    // The list is loaded with the submitted search, so text still being typed has no effect on it.
    return private_lists::load(state.data(), state.data(), kind(), shownRoute.id(), submitted,
                               shownRoute.page());
  });
}

PrivatePageState::~PrivatePageState() {
  alive = false;
  // The composer waits for the next opening of this conversation, but never for another account.
  if (state && state->uid() == openedUid && state->generation() == openedGeneration && conversation) {
    // Text, image and the pending state are kept together under the account and the peer, the same
    // key setAppState() restores from.
    private_messages::keep(private_messages::draftKey(openedUid, shownRoute.id()),
                           {conversation->composer, conversation->attachedImage, conversation->pending});
  }
  stopPoll();
}

void PrivatePageState::setRoute(const DeskRoute& value) {
  if (routeSet) return;  // every route gets a page of its own
  routeSet = true;
  shownRoute = value;
  // field is what the search box holds and submitted is what the list was asked for; both begin
  // with the route's search.
  field = value.search();
  submitted = value.search();
  listPane.setReloadKey(submitted);
  Q_EMIT changed();
}

void PrivatePageState::setContext(QQuickItem* value) {
  if (feedbackTo.context == value) return;
  feedbackTo.context = value;
  Q_EMIT changed();
}

void PrivatePageState::setAppState(AppState* value) {
  // The first AppState stays for the life of the page. The uid and generation noted below
  // therefore remain those the draft belongs to, and the destructor compares against them.
  if (state || !value) return;
  state = value;
  openedUid = value->uid();
  openedGeneration = value->generation();
  // The identity may be verified only after the page has opened, so each change gives the list
  // another chance to start.
  connect(value, &AppState::changed, this, [this] {
    startList();
    Q_EMIT changed();
  });
  listPane.setAppState(value);
  startList();
  if (kind() == QLatin1String("dm")) {
    QPointer<PrivatePageState> self(this);
    // The function lets the thread ask whether its page is still open and in front, and answers no
    // once the page is gone.
    conversation = std::make_unique<PrivateThread>(*value, shownRoute.id(),
                                                   [self] { return self && self->alive && self->inFront; });
    conversation->setMessage([this](QString text) { feedbackTo.show(text); });
    const auto kept = private_messages::restore(private_messages::draftKey(openedUid, shownRoute.id()));
    conversation->composer = kept.text;
    conversation->attachedImage = kept.image;
    conversation->pending = kept.pending;
    connect(conversation.get(), &PrivateThread::changed, this, [this] {
      // The model is refilled before changed() goes out, so a view that reads on the signal finds
      // the new bubbles.
      rebuild();
      Q_EMIT changed();
    });
    connect(conversation.get(), &PrivateThread::loaded, this, [this](bool older) {
      // A reader scrolled back into the history stays where they are.
      if (!older && nearNewest()) Q_EMIT jumpToNewest();
    });
    // The user's own message is shown where it went: at the end.
    connect(conversation.get(), &PrivateThread::sent, this, [this] { Q_EMIT jumpToNewest(); });
    connect(conversation.get(), &PrivateThread::composerCleared, this,
            [this] { Q_EMIT composerSet(QString()); });
    // The restored text was written straight into the conversation, so the view's input field is
    // told here.
    Q_EMIT composerSet(kept.text);
  }
  Q_EMIT changed();
  // After the first frame, once the page stands.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (verified()) start();
      },
      Qt::QueuedConnection);
}

// The lists read nothing until the identity stands (the gate is shown meanwhile).
void PrivatePageState::startList() {
  // The started() test keeps later change signals from starting the list again.
  if (kind() != QLatin1String("dm") && verified() && !listPane.started()) listPane.start();
}

bool PrivatePageState::verified() const { return state && state->verified(); }

void PrivatePageState::open(const DeskRoute& route) const { shared::openRoute(feedbackTo.context, route); }

// ---- what the thread view reads ----

bool PrivatePageState::firstLoad() const { return !conversation || conversation->firstLoad(); }
bool PrivatePageState::available() const { return conversation && conversation->available(); }
bool PrivatePageState::loading() const { return conversation && conversation->loading(); }
bool PrivatePageState::sending() const { return conversation && conversation->sending(); }
bool PrivatePageState::showOlder() const {
  // The offer ends once the thread holds PrivateThread::keep messages, even if older ones exist.
  return conversation && conversation->hasOlder() &&
         int(conversation->messages().size()) < PrivateThread::keep;
}
bool PrivatePageState::threadEmpty() const { return !conversation || conversation->messages().empty(); }
QString PrivatePageState::error() const { return conversation ? conversation->error() : QString(); }
QVariantMap PrivatePageState::peer() const {
  return conversation ? state_values::toVariant(conversation->peerRecord()).toMap() : QVariantMap();
}
QString PrivatePageState::peerName() const {
  return conversation ? api::text(api::member(conversation->peerRecord(), "nickname")) : QString();
}
QString PrivatePageState::peerUid() const {
  return QStringLiteral("UID ") + QString::number(shownRoute.id());
}
QString PrivatePageState::composer() const { return conversation ? conversation->composer : QString(); }
QString PrivatePageState::placeholder() const {
  return QStringLiteral("给 ") + peerName() + QStringLiteral(" 留言…");
}
bool PrivatePageState::hasImage() const { return conversation && conversation->attachedImage.has_value(); }
QString PrivatePageState::sendLabel() const {
  // Sending is tested first, so a retry under way is labelled as sending and not as another retry.
  if (sending()) return QStringLiteral("发送中…");
  if (conversation && conversation->pending) return QStringLiteral("重试");
  return QStringLiteral("发送");
}

void PrivatePageState::rebuild() {
  if (!conversation || !state) return;
  const Json me = state->user().value_or(Json::object());
  const qint64 myId = api::number(api::member(me, "id"));
  std::vector<MessageBubble> rows;
  for (const auto& [id, record] : conversation->messages()) {
    MessageBubble row;
    row.id = id;
    // The key joins peer and message id, for example 12:345, so equal message ids in two
    // conversations stay apart.
    row.key = QString::number(shownRoute.id()) + QLatin1Char(':') + QString::number(id);
    row.senderId = api::number(api::member(record, "sender_id"));
    row.mine = row.senderId == myId;
    // Name and avatar come from the current user and peer records, not from the message, so old
    // bubbles also show a changed name after the next rebuild.
    const Json& author = row.mine ? me : conversation->peerRecord();
    row.avatar = api::text(api::member(author, "avatar"));
    row.nickname = api::text(api::member(author, "nickname"));
    row.nameLine = (row.mine ? QStringLiteral("我 · ") : QString()) + row.nickname +
                   QStringLiteral("  ·  UID ") + QString::number(api::number(api::member(author, "id")));
    row.timeText = shared::dateText(api::member(record, "created_at"));
    row.imageId = api::text(api::member(api::member(record, "image"), "id"));
    row.text = api::text(api::member(record, "text"));
    rows.push_back(std::move(row));
  }
  model.apply(std::move(rows));
}

// ---- the page's work ----

void PrivatePageState::start() {
  // A call that comes too early does nothing, so callers need not check the page's state
  // themselves.
  if (!alive || !inFront || !verified()) return;
  feedbackTo.launch(run());
}

QCoro::Task<> PrivatePageState::run() {
  QPointer<PrivatePageState> self(this);
  // No poll should run beside the load that follows.
  stopPoll();
  if (state) {
    QPointer<AppState> app = state;
    // The profile sync runs on its own and its failure is ignored, so it neither delays nor fails
    // the page's load. The pointer is passed as a parameter because a coroutine copies its
    // parameters into its frame, while the captures of this temporary lambda would be gone after
    // the first wait.
    feedbackTo.launch([](QPointer<AppState> app) -> QCoro::Task<> {
      try {
        if (app) co_await app->syncProfile();
      } catch (...) {
      }
    }(app));
  }
  if (conversation) {
    co_await conversation->load(conversation->firstLoad());
  } else if (listPane.hasError()) {
    // Back at the front or through the gate again: a list that failed meanwhile tries again.
    listPane.reload();
  }
  // The page may have closed or left the front during the load. No timer is set then; coming back
  // to the front calls start() again.
  if (!self || !self->alive || !self->inFront) co_return;
  // Two runs can overlap when the page returns to the front during a load. The timer set by the
  // other run is stopped here, or its id would be overwritten and it could no longer be stopped.
  stopPoll();
  // The callback holds the page itself without a guard, so the timer must not outlive it; the
  // destructor stops it.
  pollTimer = timers->start(pollEvery, true, [this] { poll(); });
}

void PrivatePageState::poll() {
  if (!alive || !inFront || !verified()) return;
  // A thread is read again on each tick. Of the lists only the inbox with id 0 is: the pages
  // opened by openMore() carry an id above 0 and stay as they were loaded, as do the people and
  // block lists.
  if (conversation) {
    feedbackTo.launch(conversation->load());
  } else if (kind() == QLatin1String("inbox") && shownRoute.id() == 0) {
    reloadList();
  }
}

void PrivatePageState::reloadList() {
  ++tick;
  // A thread has no list to load.
  if (!conversation) listPane.reload();
  Q_EMIT changed();
}

void PrivatePageState::stopPoll() {
  // An id of 0 means no timer, which makes repeated calls harmless.
  if (pollTimer > 0 && timers) timers->stop(pollTimer);
  pollTimer = 0;
}

void PrivatePageState::applyLifecycle(Qt::ApplicationState value) {
  // Any state other than active ends polling, including a mere loss of focus. Becoming active goes
  // through start(), so a thread is read at once and not only after the next interval.
  if (value == Qt::ApplicationActive) {
    inFront = true;
    start();
  } else {
    // Cleared before the timer is stopped, and also seen by a run() still waiting for its load,
    // which then sets no new timer.
    inFront = false;
    stopPoll();
  }
}

void PrivatePageState::refresh() {
  if (conversation) feedbackTo.launch(conversation->load());
}

void PrivatePageState::recheck() {
  // Passes true, as run() does for a first load, where refresh() makes the same plain load as a
  // poll.
  if (conversation) feedbackTo.launch(conversation->load(true));
}

void PrivatePageState::loadOlder() {
  if (conversation) feedbackTo.launch(conversation->load(false, true));
}

void PrivatePageState::setComposer(const QString& text) {
  if (!conversation || conversation->composer == text) return;
  // Nothing is sent back to the view, since the text comes from its own input field.
  conversation->composer = text;
}

void PrivatePageState::send() {
  if (conversation) feedbackTo.launch(conversation->send());
}

bool PrivatePageState::enterPressed(int modifiers, bool composing) {
  // Shift+Enter is not taken, so the key can still add a line break.
  if (Qt::KeyboardModifiers(modifiers) & Qt::ShiftModifier) return false;
  // While an input method is composing, Enter belongs to it. The thread is told so through the
  // flag, and the false returned below leaves the key to the input method.
  if (conversation) feedbackTo.launch(conversation->send(composing));
  return !composing;
}

void PrivatePageState::pickImage() { feedbackTo.launch(image()); }

void PrivatePageState::filePicked(const QString& path) {
  filePick.answer(path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path);
}

QCoro::Task<> PrivatePageState::image() {
  // One upload at a time, and none during a send, so the attachment does not change under a
  // message that is on its way.
  if (!conversation || busyUploading || conversation->sending()) co_return;
  busyUploading = true;
  Q_EMIT changed();
  QPointer<PrivatePageState> self(this);
  QPointer<AppState> app = state;
  const qint64 owner = app ? app->uid() : 0;
  const QString peer = QString::number(shownRoute.id());
  // Tested after picking and again after the upload, so a picture is not attached once the page
  // has closed or left the front, or the account has changed.
  auto valid = [self, app, owner] {
    return self && self->alive && self->inFront && app && app->uid() == owner;
  };
  // The task is a named local of this coroutine, so its captures live until the run below has
  // finished. It has its own copy of the feedback and does not need the page for it.
  auto task = [self, app, peer, valid, feedback = feedbackTo]() -> QCoro::Task<> {
    auto picking = feedback.pickJpeg();
    const std::optional<QByteArray> jpeg = co_await std::move(picking);
    if (!jpeg || !valid()) co_return;
    auto uploading = media::uploadChatImage(&app->service(), app->token(), *jpeg, QStringLiteral("dm"), peer);
    const Json picture = co_await std::move(uploading);
    if (valid() && self->conversation) {
      self->conversation->attachedImage = picture;
      Q_EMIT self->changed();
    }
  };
  auto running = feedbackTo.run(task);
  co_await std::move(running);
  // Members must not be touched once the page is gone. Otherwise the flag is cleared here whether
  // a picture was attached or the picking was cancelled.
  if (!self) co_return;
  busyUploading = false;
  Q_EMIT changed();
}

void PrivatePageState::dropImage() {
  // The image stays while a send is under way, since the message may be using it.
  if (!conversation || conversation->sending()) return;
  conversation->attachedImage.reset();
  Q_EMIT changed();
}

void PrivatePageState::block(qint64 peerId, bool blocked) { feedbackTo.launch(runBlock(peerId, blocked)); }

QCoro::Task<> PrivatePageState::runBlock(qint64 peerId, bool blocked) {
  QPointer<PrivatePageState> self(this);
  // A copy, because the page can close while the question is open and the feedback is needed after
  // that wait.
  const shared::Feedback feedback = feedbackTo;
  auto asking =
      blocked ? feedback.ask(QStringLiteral("拒收这位用户？"),
                             QStringLiteral("双方将不能继续互发私信，已有消息仍可查看。"))
              : feedback.ask(QStringLiteral("解除拒收？"), QStringLiteral("解除后，双方可以再次发送私信。"));
  const bool agreed = co_await std::move(asking);
  if (!agreed || !self || !self->alive || !self->state) co_return;
  QPointer<AppState> app = state;
  auto task = [self, app, peerId, blocked]() -> QCoro::Task<> {
    // Thrown inside the task, so feedback.run() receives it like a failure of the request itself.
    if (!app) throw ApiFailure(409, QStringLiteral("账号已切换"));
    Json body = Json::object();
    body["peer_id"] = peerId;
    body["blocked"] = blocked;
    co_await app->social(private_messages::blockPath, std::move(body));
    // A list is read again after the change. In a thread this call loads nothing and only tells
    // the view that something changed.
    if (self && self->alive) self->reloadList();
  };
  auto running = feedback.run(task, blocked ? QStringLiteral("已拒收") : QStringLiteral("已解除拒收"));
  co_await std::move(running);
}

// ---- the lists ----

QVariantList PrivatePageState::rowsOf(const QVariant& result) const {
  QVariantList out;
  const Json answer = ui_values::fromVariant(result);
  // Without a state the rows are built for uid 0.
  for (const private_lists::Row& row : private_lists::rows(kind(), answer, state ? state->uid() : 0)) {
    out << QVariantMap{{"id", row.id},
                       {"user", QVariantMap{{"avatar", row.avatar}}},
                       {"title", row.title},
                       {"subtitle", row.subtitle}};
  }
  return out;
}

bool PrivatePageState::hasMore(const QVariant& result) const {
  return private_lists::hasMore(kind(), ui_values::fromVariant(result));
}

QString PrivatePageState::listTitle() const { return private_lists::title(kind()); }
QString PrivatePageState::emptyTitle() const { return private_lists::emptyTitle(kind(), submitted); }
QString PrivatePageState::emptyText() const { return private_lists::emptyText(kind()); }

void PrivatePageState::setSearchField(const QString& value) {
  if (field == value) return;
  field = value;
  Q_EMIT changed();
}

void PrivatePageState::submitSearch() {
  // Spaces around the text are dropped, so " abc " and "abc" give the same reload key.
  submitted = field.trimmed();
  listPane.setReloadKey(submitted);
  Q_EMIT changed();
}

void PrivatePageState::openPage(int page) {
  // Uses the submitted search, not the text in the box, so the next page belongs to the list that
  // is shown. It opens as a new page with its own route.
  open(DeskRoute(QStringLiteral("dmPeople"), QStringLiteral("选择收信人"), submitted, {}, 0, page));
}

void PrivatePageState::openRow(qint64 id) {
  // Rows of the block list lead nowhere, and a row without a positive id has no thread to open.
  if (kind() == QLatin1String("dmBlocks") || id <= 0) return;
  open(DeskRoute(QStringLiteral("dm"), QStringLiteral("私信"), {}, {}, id));
}

void PrivatePageState::openAuthor(qint64 id) {
  if (id > 0) open(DeskRoute(QStringLiteral("author"), QStringLiteral("作者主页"), {}, {}, id));
}

void PrivatePageState::openPeople() {
  open(DeskRoute(QStringLiteral("dmPeople"), QStringLiteral("选择收信人")));
}
void PrivatePageState::openBlocks() {
  open(DeskRoute(QStringLiteral("dmBlocks"), QStringLiteral("拒收名单")));
}

void PrivatePageState::openMore(const QVariant& result) {
  // The position to continue from travels in the route's id, where the loader picks it up. A value
  // of 0 or less means there is nothing further to open.
  const qint64 before = private_lists::nextBefore(ui_values::fromVariant(result));
  if (before > 0) open(DeskRoute(QStringLiteral("inbox"), QStringLiteral("更多会话"), {}, {}, before));
}
