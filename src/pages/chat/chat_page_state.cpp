/*
 * Stands between a chat controller and the view: properties read the controller's selected room,
 * and user actions change that room or call the controller. The controller's changed signal leads
 * to redraw, which brings the composer field in line with the draft, rebuilds the message rows and
 * then asks the view to scroll if needed. Code that changes the draft records the field's text in
 * composerText first, so that a redraw does not set the field again and move the cursor. Work that
 * waits runs as detached coroutines, which check through QPointers that page and controller still
 * exist.
 */
#include "pages/chat/chat_page_state.h"

#include <QGuiApplication>

#include "core/chat/chat_records.h"
#include "core/diagnostics/zone.h"
#include "core/media/media.h"
#include "core/net/api.h"
#include "core/net/service_api.h"
#include "core/state/session.h"
#include "ui/picture_confirm.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

ChatPageState::ChatPageState(QObject* parent) : QObject(parent) {
  // There may be no application object, in which case nothing is followed. The flag is read at
  // each state change, so it can be switched later without reconnecting.
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState value) {
      if (followsApplication) lifecycle(value);
    });
  }
}

ChatPageState::~ChatPageState() {
  alive = false;
  // The controller outlives the page (the shell owns it): it only stops connecting.
  if (chat) {
    // Disconnected before the pause, so that a change signalled by pausing does not redraw a page
    // being destroyed.
    disconnect(chat, nullptr, this, nullptr);
    chat->pause();
  }
}

void ChatPageState::setController(ChatController* value) {
  // The pointer is a QPointer: it turns null when the controller is destroyed, and from then on
  // another one can be set.
  if (chat || !value) return;
  chat = value;
  connect(chat, &ChatController::changed, this, &ChatPageState::redraw);
  // The QPointer already reads null when destroyed is emitted, so the view reads the answers for
  // no controller, such as channel "1" and not connected.
  connect(chat, &QObject::destroyed, this, [this] { Q_EMIT changed(); });
  // Draws what the controller already holds before the start changes anything.
  redraw();
  start();
}

void ChatPageState::setContext(QQuickItem* value) {
  if (item == value) return;
  item = value;
  Q_EMIT changed();
}

void ChatPageState::setFeedback(Message show, Confirm ask) {
  message = std::move(show);
  confirm = std::move(ask);
}

bool ChatPageState::shown() const { return alive; }

void ChatPageState::show(const QString& text) const {
  if (message) {
    message(text);
  } else {
    shared::message(item, text);
  }
}

void ChatPageState::lifecycle(Qt::ApplicationState value) {
  // Any state other than active pauses the chat, including an inactive window that is still
  // visible.
  if (value == Qt::ApplicationActive) {
    start();
  } else {
    pause();
  }
}

// ---- what the view reads ----

QString ChatPageState::channel() const { return chat ? chat->channel() : QStringLiteral("1"); }
QString ChatPageState::title() const { return QStringLiteral("频道") + chat::channelWord(channel()); }
QString ChatPageState::headerIcon() const {
  return channel() == QLatin1String("1") ? QStringLiteral("waving_hand") : QStringLiteral("bubble_chart");
}
QString ChatPageState::status() const { return chat ? chat->status() : QString(); }
bool ChatPageState::connected() const { return chat && chat->connected(); }
bool ChatPageState::connecting() const { return chat && chat->connecting(); }
QString ChatPageState::connectLabel() const {
  if (connected()) return QStringLiteral("已连接");
  if (connecting()) return QStringLiteral("连接中");
  return QStringLiteral("重新连接");
}
bool ChatPageState::sending() const { return chat && chat->room().sending; }
// Sending outranks a pending message: with both set the label says it is sending, and the retry
// label appears once sending has ended.
QString ChatPageState::sendLabel() const {
  if (sending()) return QStringLiteral("发送中…");
  if (chat && chat->room().pending) return QStringLiteral("重试");
  return QStringLiteral("发送");
}
bool ChatPageState::canSend() const { return connected() && !sending(); }
// Picking a picture also waits for the page's own upload, which canSend does not consider.
bool ChatPageState::canPickImage() const { return connected() && !sending() && !busyUploading; }
bool ChatPageState::hasImage() const { return chat && chat->room().image.has_value(); }
QString ChatPageState::draft() const { return chat ? chat->room().draft : QString(); }
bool ChatPageState::loadingOlder() const { return chat && chat->room().loadingOlder; }

QString ChatPageState::quoteText() const {
  if (!chat || !chat->room().reply) return QString();
  const Json& target = *chat->room().reply;
  // The name comes from the controller's profile for the sender, not directly from the quoted
  // message. A message without text is shown as a picture.
  const Json author = chat->profile(api::member(target, "sender"));
  const QString text = api::text(api::member(target, "text"));
  return QStringLiteral("回复 ") + api::text(api::member(author, "nickname")) + QStringLiteral("：") +
         (text.isEmpty() ? QStringLiteral("[图片]") : text);
}

// The order of the tests decides. With older messages and fewer than ChatRoom::keep held, the load
// button wins, even in an empty or failed room. Otherwise a room with messages shows nothing, and
// an empty one reports failure before it reports being loaded.
QString ChatPageState::topEntry() const {
  if (!chat) return QStringLiteral("syncing");
  const ChatRoom& room = chat->room();
  if (room.hasOlder && room.count() < ChatRoom::keep) return QStringLiteral("older");
  if (room.count() > 0) return QString();
  if (room.failed) return QStringLiteral("failed");
  if (room.loaded) return QStringLiteral("loaded");
  return QStringLiteral("syncing");
}

void ChatPageState::setDistanceFromEnd(double value) {
  // qFuzzyCompare is relative and useless next to zero, hence the shift by one: 0 and 1e-13 differ
  // unshifted, but 1 and 1 + 1e-13 count as equal.
  if (qFuzzyCompare(distance + 1, value + 1)) return;
  distance = value;
}

void ChatPageState::setWindowWidth(double value) {
  // The signal lets the view read wide again: 759 is narrow, 760 is wide.
  if (window == value) return;
  window = value;
  Q_EMIT changed();
}

// ---- redraw ----

void ChatPageState::redraw() {
  if (!chat) return;
  const ChatRoom& room = chat->room();
  // Text typed by the user is already in composerText, so the field is set just when the draft
  // changed elsewhere, as after a room switch. Setting it puts the cursor at the end.
  if (room.draft != composerText) {
    composerText = room.draft;
    Q_EMIT composerSet(composerText, int(composerText.size()));
  }
  // shownChannel starts empty, so the first redraw counts as a switch too and jumps to the newest
  // message.
  const bool switched = shownChannel != chat->channel();
  shownChannel = chat->channel();
  // Read before the rows are rebuilt, because new rows can change the list's height and with it
  // the distance the view reports.
  const bool near = nearNewest();
  // True for any change of the count, a drop from 50 to 49 included.
  const bool grew = shownCount != room.count();
  shownCount = room.count();
  rebuild();
  Q_EMIT changed();
  // The scroll signals come after the rows and the changed signal, so the view scrolls over the
  // new content. A switch takes precedence over following.
  if (switched) {
    Q_EMIT jumpToNewest();
  } else if (near && grew) {
    Q_EMIT followNewest();
  }
}

namespace chat_page {

// Builds one row without touching the page. Avatar and names come from the profile lookup, while
// ownership is decided by the sender id in the message itself.
MessageBubble bubble(qint64 id, const Json& message, const std::function<Json(const Json&)>& profile,
                     qint64 me, const QString& channel) {
  MessageBubble row;
  const Json& sender = api::member(message, "sender");
  const Json author = profile(sender);
  row.id = id;
  // The channel is part of the key, so equal ids in two rooms stay apart: message 41 of channel
  // "2" gets "2:41".
  row.key = channel + QLatin1Char(':') + QString::number(id);
  row.senderId = api::number(api::member(sender, "id"));
  row.avatar = api::text(api::member(author, "avatar"));
  row.nickname = api::text(api::member(author, "nickname"));
  row.mine = row.senderId == me;
  // For the user's own message with nickname A and id 7 this gives "我 · A  ·  UID 7"; for others
  // the first part is left out.
  row.nameLine = (row.mine ? QStringLiteral("我 · ") : QString()) + row.nickname +
                 QStringLiteral("  ·  UID ") + QString::number(api::number(api::member(author, "id")));
  row.timeText = shared::dateText(api::member(message, "created_at"));
  row.mentioned = chat::mentions(message, me) || chat::repliesTo(message, me);
  const Json& quoted = api::member(message, "reply_to");
  // An empty object counts as no quote, just like a missing one.
  if (quoted.is_object() && !quoted.empty()) {
    const Json quotedSender = api::member(quoted, "sender");
    const Json quotedAuthor = profile(quotedSender);
    const Json& hasImage = api::member(quoted, "has_image");
    // The picture mark needs a real boolean true. The type is tested first because get<bool>
    // throws on another type. A quoted picture by A with the text "hi" reads "回复 A：[图片] hi".
    row.quote = QStringLiteral("回复 ") + api::text(api::member(quotedAuthor, "nickname")) +
                QStringLiteral("：") +
                (hasImage.is_boolean() && hasImage.get<bool>() ? QStringLiteral("[图片] ") : QString()) +
                api::text(api::member(quoted, "text"));
  }
  row.imageId = api::text(api::member(api::member(message, "image"), "id"));
  row.text = api::text(api::member(message, "text"));
  row.canReply = true;
  row.canMention = true;
  return row;
}

}  // namespace chat_page

// Expects a controller; redraw has checked for it. The full row list is handed to the model, in
// the order of the room's message container, so a row number can mean another message after a
// redraw.
void ChatPageState::rebuild() {
  std::vector<MessageBubble> rows;
  const ChatRoom& room = chat->room();
  rows.reserve(room.messages.size());
  const qint64 me = chat->session().uid();
  const auto profile = [this](const Json& sender) { return chat->profile(sender); };
  for (const auto& [id, message] : room.messages)
    rows.push_back(chat_page::bubble(id, message, profile, me, chat->channel()));
  model.apply(std::move(rows));
}

// ---- actions ----

void ChatPageState::start() {
  if (chat) zone::detach(chat->start());
}

void ChatPageState::pause() {
  if (chat) chat->pause();
}

void ChatPageState::reconnect() {
  if (chat) zone::detach(chat->start(true));
}

void ChatPageState::chooseRoom(const QString& channel) {
  if (!chat || channel == chat->channel()) return;
  // The next redraw compares the new room's draft with this empty text, so an empty draft needs no
  // second setting of the field.
  composerText.clear();
  // The field empties, but that edit is the page's own: the room being left keeps its draft.
  applyingComposer = true;
  Q_EMIT composerSet(QString(), 0);
  applyingComposer = false;
  zone::detach(chat->choose(channel));
}

void ChatPageState::setDraft(const QString& text) {
  if (applyingComposer) return;
  // Recorded before the early return, so that field and draft count as equal at the next redraw.
  // The changed signal below updates the properties without rebuilding the rows.
  composerText = text;
  if (!chat || chat->room().draft == text) return;
  chat->room().draft = text;
  Q_EMIT changed();
}

void ChatPageState::mention(int row, int selectionStart) {
  if (!chat || row < 0 || row >= model.count()) return;
  ChatRoom& room = chat->room();
  // The row leads to an id and the id to the room's message, which may have gone since the rows
  // were built.
  const auto found = room.messages.find(model.rows()[size_t(row)].id);
  if (found == room.messages.end()) return;
  const Json author = chat->profile(api::member(found->second, "sender"));
  const qint64 id = api::number(api::member(author, "id"));
  if (room.sending || id <= 0) return;
  // Done before the count, so that the limit is judged on the pruned list.
  room.pruneMentions();
  auto known = std::find_if(room.mentions.begin(), room.mentions.end(),
                            [id](const QPair<qint64, QString>& entry) { return entry.first == id; });
  // The limit applies to new people: someone already in the list can be mentioned again when it is
  // full.
  if (known == room.mentions.end() && room.mentions.size() >= ChatRoom::maxMentions) {
    show(QStringLiteral("每条消息最多艾特5人"));
    return;
  }
  const QString text = chat::mentionText(api::text(api::member(author, "nickname")), id);
  if (known != room.mentions.end()) {
    // The stored text is replaced, so it matches what is inserted now even if the nickname has
    // changed.
    known->second = text;
  } else {
    room.mentions.append({id, text});
  }
  // A position outside the draft means its end: in a draft of 4 characters, -1 and 9 both become
  // 4, while 2 stays 2.
  const int at =
      selectionStart < 0 || selectionStart > room.draft.size() ? int(room.draft.size()) : selectionStart;
  room.draft.insert(at, text);
  // Recorded before the update below, so that a redraw finds field and draft equal and leaves the
  // cursor alone. The cursor goes behind the mention: 6 characters inserted at 2 put it at 8.
  composerText = room.draft;
  Q_EMIT composerSet(composerText, at + int(text.size()));
  Q_EMIT focusRequested();
  chat->update();
}

void ChatPageState::replyTo(int row) {
  if (!chat || row < 0 || row >= model.count()) return;
  ChatRoom& room = chat->room();
  const auto found = room.messages.find(model.rows()[size_t(row)].id);
  if (found == room.messages.end()) return;
  room.reply = found->second;
  chat->update();
  // The field takes the focus so that the answer can be typed at once.
  Q_EMIT focusRequested();
}

void ChatPageState::openAuthor(int row) {
  if (row < 0 || row >= model.count()) return;
  // The sender id was stored in the row, so this works without a controller. Ids of zero or less
  // open nothing.
  const qint64 id = model.rows()[size_t(row)].senderId;
  if (id > 0)
    shared::openRoute(item, DeskRoute(QStringLiteral("author"), QStringLiteral("作者主页"), {}, {}, id));
}

void ChatPageState::dropReply() {
  if (!chat) return;
  chat->room().reply.reset();
  chat->update();
}

void ChatPageState::dropImage() {
  if (!chat) return;
  chat->room().image.reset();
  chat->update();
}

void ChatPageState::send() {
  if (chat) chat->send();
}

void ChatPageState::loadOlder() {
  if (!chat) return;
  QPointer<ChatController> controller = chat;
  QPointer<ChatPageState> self(this);
  // The lambda captures nothing on purpose: a coroutine's captures live in the lambda object,
  // which is gone after this statement, while parameters are copied into the coroutine's frame.
  zone::detach([](QPointer<ChatController> controller, QPointer<ChatPageState> self) -> QCoro::Task<> {
    try {
      if (controller) co_await controller->older();
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      // The failure is recorded even when the page has gone; telling the user needs the page.
      zone::record(failure, QStringLiteral("action"));
      if (self) self->show(api::failureText(failure));
    }
  }(controller, self));
}

void ChatPageState::retryHistory() {
  if (chat) zone::detach(chat->retryHistory());
}

void ChatPageState::pickImage() {
  if (!chat || busyUploading || !chat->connected()) return;
  // Set before the file is chosen, so a second pick is refused meanwhile. The view therefore has
  // to answer a cancelled choice as well, with an empty path, for the flag to be cleared.
  busyUploading = true;
  Q_EMIT changed();
  Q_EMIT fileRequested();
}

void ChatPageState::filePicked(const QString& path) {
  // Without a pick in progress the answer is ignored.
  if (!busyUploading) return;
  zone::detach(attach(path));
}

QCoro::Task<> ChatPageState::attach(QString path) {
  QPointer<ChatPageState> self(this);
  QPointer<ChatController> controller = chat;
  if (!controller) co_return;
  // A plain pointer, so the session's lifetime object is watched beside it to tell whether it may
  // still be used.
  Session* state = &controller->session();
  QPointer<const QObject> alive(state->lifetime());
  const QString channel = controller->channel();
  const qint64 owner = state->uid();
  // True while the page, controller, session, selected channel and user are those of the start.
  // The order matters: the session pointer is read after its lifetime check. If the user moves
  // from room 1 to room 2 during the upload, the picture is attached to neither.
  auto unchanged = [&] {
    return self && controller && alive && controller->channel() == channel && state->uid() == owner;
  };
  try {
    if (!path.isEmpty()) {
      // The view may give a file URL or a plain path; just the URL needs converting.
      const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
      auto preparing = media::prepareFile(local);
      const QByteArray jpeg = co_await std::move(preparing);
      bool use = false;
      if (self) {
        // The shared dialog shows the picture; a replacement (a test's) answers for the texts.
        const Confirm ask =
            self->confirm ? self->confirm : Confirm([context = self->item, jpeg](QString, QString, QString) {
              // The context and the picture are copied into the function, so the dialog does not
              // reach back into the page for them.
              return shared::confirmPicture(context, jpeg);
            });
        auto asking = ask(QStringLiteral("使用这张图片？"), media::confirmationText(jpeg.size()),
                          QStringLiteral("确认添加"));
        use = co_await std::move(asking);
      }
      // Checked after the dialog, which can stay open for long, and again after the upload, as
      // each wait gives room, user or page time to change.
      if (use && unchanged()) {
        auto uploading =
            media::uploadChatImage(&state->service(), state->token(), jpeg, QStringLiteral("chat"), channel);
        const Json image = co_await std::move(uploading);
        if (unchanged()) {
          controller->roomOf(channel).image = image;
          controller->update();
        }
      }
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    zone::record(failure, QStringLiteral("action"));
    if (self) self->show(api::failureText(failure));
  }
  if (!self) co_return;
  // Reached after success, refusal, cancelling and failure alike, so that the picture button
  // becomes usable again.
  busyUploading = false;
  Q_EMIT changed();
}

bool ChatPageState::enterPressed(int modifiers, bool composing) {
  const auto keys = Qt::KeyboardModifiers(modifiers);
  // Shift is tested first, so Ctrl+Shift+Enter stays with the field too. Plain Enter sends unless
  // an input method is composing, when it belongs to that method.
  if (keys & Qt::ShiftModifier) return false;
  // The primary shortcut (Ctrl here, ⌘ on macOS) sends even while an input method composes.
  if (!(keys & Qt::ControlModifier) && composing) return false;
  send();
  // True means that send was called, even if there is no controller to act on it.
  return true;
}
