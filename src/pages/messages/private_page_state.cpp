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
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState value) {
      if (followsApplication) applyLifecycle(value);
    });
  }
  listPane.setLoader([this]() -> QCoro::Task<Json> {
    return private_lists::load(state, kind(), shownRoute.id(), submitted, shownRoute.page());
  });
}

PrivatePageState::~PrivatePageState() {
  alive = false;
  // The composer waits for the next opening of this conversation, but never for another account.
  if (state && state->uid() == openedUid && state->generation() == openedGeneration && conversation) {
    private_messages::keep(private_messages::draftKey(openedUid, shownRoute.id()),
                           {conversation->composer, conversation->attachedImage, conversation->pending});
  }
  stopPoll();
}

void PrivatePageState::setFeedback(Message show, Confirm ask) {
  message = std::move(show);
  confirm = std::move(ask);
}

void PrivatePageState::setRoute(const DeskRoute& value) {
  if (routeSet) return;  // every route gets a page of its own
  routeSet = true;
  shownRoute = value;
  field = value.search();
  submitted = value.search();
  listPane.setReloadKey(submitted);
  Q_EMIT changed();
}

void PrivatePageState::setContext(QQuickItem* value) {
  if (item == value) return;
  item = value;
  Q_EMIT changed();
}

void PrivatePageState::setAppState(AppState* value) {
  if (state || !value) return;
  state = value;
  openedUid = value->uid();
  openedGeneration = value->generation();
  connect(value, &AppState::changed, this, [this] {
    startList();
    Q_EMIT changed();
  });
  listPane.setAppState(value);
  startList();
  if (kind() == QLatin1String("dm")) {
    QPointer<PrivatePageState> self(this);
    conversation = std::make_unique<PrivateThread>(*value, shownRoute.id(),
                                                   [self] { return self && self->alive && self->inFront; });
    conversation->setMessage([this](QString text) { show(text); });
    const auto kept = private_messages::restore(private_messages::draftKey(openedUid, shownRoute.id()));
    conversation->composer = kept.text;
    conversation->attachedImage = kept.image;
    conversation->pending = kept.pending;
    connect(conversation.get(), &PrivateThread::changed, this, [this] {
      rebuild();
      Q_EMIT changed();
    });
    connect(conversation.get(), &PrivateThread::loaded, this, [this](bool older) {
      // A reader scrolled back into the history stays where they are.
      if (!older && nearNewest()) Q_EMIT jumpToNewest();
    });
    connect(conversation.get(), &PrivateThread::composerCleared, this,
            [this] { Q_EMIT composerSet(QString()); });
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
  if (kind() != QLatin1String("dm") && verified() && !listPane.started()) listPane.start();
}

bool PrivatePageState::verified() const { return state && state->verified(); }

void PrivatePageState::show(const QString& text) const {
  if (message) {
    message(text);
  } else {
    shared::message(item, text);
  }
}

QCoro::Task<bool> PrivatePageState::ask(QString title, QString text, QString action) const {
  if (confirm) return confirm(std::move(title), std::move(text), std::move(action));
  return shared::confirm(item, std::move(title), std::move(text), std::move(action));
}

void PrivatePageState::open(const DeskRoute& route) const { shared::openRoute(item, route); }

// ---- what the thread view reads ----

bool PrivatePageState::firstLoad() const { return !conversation || conversation->firstLoad(); }
bool PrivatePageState::available() const { return conversation && conversation->available(); }
bool PrivatePageState::loading() const { return conversation && conversation->loading(); }
bool PrivatePageState::sending() const { return conversation && conversation->sending(); }
bool PrivatePageState::showOlder() const {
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
    row.key = QString::number(shownRoute.id()) + QLatin1Char(':') + QString::number(id);
    row.senderId = api::number(api::member(record, "sender_id"));
    row.mine = row.senderId == myId;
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
  if (!alive || !inFront || !verified()) return;
  zone::detach(run());
}

QCoro::Task<> PrivatePageState::run() {
  QPointer<PrivatePageState> self(this);
  stopPoll();
  if (state) {
    QPointer<AppState> app = state;
    zone::detach([](QPointer<AppState> app) -> QCoro::Task<> {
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
  if (!self || !self->alive || !self->inFront) co_return;
  stopPoll();
  pollTimer = timers->start(pollEvery, true, [this] { poll(); });
}

void PrivatePageState::poll() {
  if (!alive || !inFront || !verified()) return;
  if (conversation) {
    zone::detach(conversation->load());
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
  if (pollTimer > 0 && timers) timers->stop(pollTimer);
  pollTimer = 0;
}

void PrivatePageState::applyLifecycle(Qt::ApplicationState value) {
  if (value == Qt::ApplicationActive) {
    inFront = true;
    start();
  } else {
    inFront = false;
    stopPoll();
  }
}

void PrivatePageState::refresh() {
  if (conversation) zone::detach(conversation->load());
}

void PrivatePageState::recheck() {
  if (conversation) zone::detach(conversation->load(true));
}

void PrivatePageState::loadOlder() {
  if (conversation) zone::detach(conversation->load(false, true));
}

void PrivatePageState::setComposer(const QString& text) {
  if (!conversation || conversation->composer == text) return;
  conversation->composer = text;
}

void PrivatePageState::send() {
  if (conversation) zone::detach(conversation->send());
}

bool PrivatePageState::enterPressed(int modifiers, bool composing) {
  if (Qt::KeyboardModifiers(modifiers) & Qt::ShiftModifier) return false;
  if (conversation) zone::detach(conversation->send(composing));
  return !composing;
}

void PrivatePageState::pickImage() {
  if (!conversation || busyUploading || conversation->sending()) return;
  busyUploading = true;
  Q_EMIT changed();
  Q_EMIT fileRequested();
}

void PrivatePageState::filePicked(const QString& path) {
  if (!busyUploading) return;
  zone::detach(attach(path));
}

QCoro::Task<> PrivatePageState::attach(QString path) {
  QPointer<PrivatePageState> self(this);
  QPointer<AppState> app = state;
  const qint64 owner = app ? app->uid() : 0;
  auto valid = [&] { return self && self->alive && self->inFront && app && app->uid() == owner; };
  try {
    if (!path.isEmpty() && app) {
      const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
      auto preparing = media::prepareFile(local);
      const QByteArray jpeg = co_await std::move(preparing);
      bool use = false;
      if (self) {
        auto asking = self->ask(QStringLiteral("使用这张图片？"), media::confirmationText(jpeg.size()),
                                QStringLiteral("确认添加"));
        use = co_await std::move(asking);
      }
      if (use && valid()) {
        auto uploading = media::uploadChatImage(&app->service(), app->token(), jpeg, QStringLiteral("dm"),
                                                QString::number(shownRoute.id()));
        const Json image = co_await std::move(uploading);
        if (valid() && conversation) {
          conversation->attachedImage = image;
          Q_EMIT changed();
        }
      }
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    zone::record(failure, QStringLiteral("action"));
    if (self) self->show(api::failureText(failure));
  }
  if (!self) co_return;
  busyUploading = false;
  Q_EMIT changed();
}

void PrivatePageState::dropImage() {
  if (!conversation || conversation->sending()) return;
  conversation->attachedImage.reset();
  Q_EMIT changed();
}

void PrivatePageState::block(qint64 peerId, bool blocked) { zone::detach(runBlock(peerId, blocked)); }

QCoro::Task<> PrivatePageState::runBlock(qint64 peerId, bool blocked) {
  QPointer<PrivatePageState> self(this);
  auto asking =
      blocked ? ask(QStringLiteral("拒收这位用户？"),
                    QStringLiteral("双方将不能继续互发私信，已有消息仍可查看。"), QStringLiteral("确认"))
              : ask(QStringLiteral("解除拒收？"), QStringLiteral("解除后，双方可以再次发送私信。"),
                    QStringLiteral("确认"));
  const bool agreed = co_await std::move(asking);
  if (!agreed || !self || !self->alive || !self->state) co_return;
  try {
    Json body = Json::object();
    body["peer_id"] = peerId;
    body["blocked"] = blocked;
    co_await self->state->social(private_messages::blockPath, std::move(body));
    if (!self || !self->alive) co_return;
    reloadList();
    show(blocked ? QStringLiteral("已拒收") : QStringLiteral("已解除拒收"));
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    zone::record(failure, QStringLiteral("action"));
    if (self) self->show(api::failureText(failure));
  }
}

// ---- the lists ----

QVariantList PrivatePageState::rowsOf(const QVariant& result) const {
  QVariantList out;
  const Json answer = ui_values::fromVariant(result);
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
  submitted = field.trimmed();
  listPane.setReloadKey(submitted);
  Q_EMIT changed();
}

void PrivatePageState::openPage(int page) {
  open(DeskRoute(QStringLiteral("dmPeople"), QStringLiteral("选择收信人"), submitted, {}, 0, page));
}

void PrivatePageState::openRow(qint64 id) {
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
  const qint64 before = private_lists::nextBefore(ui_values::fromVariant(result));
  if (before > 0) open(DeskRoute(QStringLiteral("inbox"), QStringLiteral("更多会话"), {}, {}, before));
}
