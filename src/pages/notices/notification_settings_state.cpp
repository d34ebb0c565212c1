/*
 * Presents the notification switches and the system's notification status as text and rows for a
 * settings view, and sends changes to the engine. Nothing is cached: the getters read the engine
 * on each call, and its change signal is forwarded so that bindings read them again. Writes run as
 * detached coroutines through shared::action, with guarded pointers because the page or the state
 * may be gone before they finish.
 */
#include "pages/notices/notification_settings_state.h"

#include "core/diagnostics/zone.h"
#include "core/notices/in_app_notices.h"
#include "core/notices/system_notices.h"
#include "pages/notices/notification_settings.h"
#include "ui/shared_actions.h"

namespace {

struct KindSwitch {
  const char* key;
  const char* title;
  const char* subtitle;
};

// The rows appear in this order. A key must match the string noticeIcon() tests, or its row falls
// back to the general icon.
const KindSwitch kindSwitches[] = {
    {"dm", "私信", "有人通过岚帆给你发送私信"},
    {"chatMention", "聊天室艾特与回复", "频道一或频道二中有人艾特或回复了你"},
    {"postReply", "帖子回复", "有人回复了你的作品或帖子"},
    {"commentReply", "评论回复", "有人回复了你的评论"},
    {"like", "点赞", "有人赞了你的作品或评论"},
    {"checkin", "签到成功", "显示签到客户端和执行方式，同一天成功只提醒一次"},
};

// Tells a real bool from a missing or differently typed value. A missing key gives an invalid
// QVariant, whose toBool() is false, so a plain test for false would match it; here it matches
// neither true nor false.
bool exactly(const QVariant& value, bool flag) {
  return value.typeId() == QMetaType::Bool && value.toBool() == flag;
}

}  // namespace

NotificationSettingsState::NotificationSettingsState(QObject* parent) : QObject(parent) {}

void NotificationSettingsState::setAppState(AppState* value) {
  if (state == value) return;
  disconnect(engineChanged);
  state = value;
  if (state)
    engineChanged =
        connect(&state->notices(), &InAppNotices::changed, this, &NotificationSettingsState::changed);
  Q_EMIT changed();
}

void NotificationSettingsState::setContext(QQuickItem* value) {
  if (item == value) return;
  item = value;
  Q_EMIT changed();
}

// Without a state these three read as off, whereas the switches in kinds() read as on.
bool NotificationSettingsState::enabledAll() const { return state && state->notices().enabledAll(); }
bool NotificationSettingsState::systemEnabled() const { return state && state->notices().systemEnabled(); }
bool NotificationSettingsState::showPreview() const { return state && state->notices().showPreview(); }

QVariantMap NotificationSettingsState::status() const {
  return state ? state->notices().systemStatus() : QVariantMap();
}

QVariantList NotificationSettingsState::kinds() const {
  QVariantList list;
  for (const KindSwitch& kind : kindSwitches) {
    const QString key = QString::fromLatin1(kind.key);
    list << QVariantMap{{"key", key},
                        {"title", QString::fromUtf8(kind.title)},
                        {"subtitle", QString::fromUtf8(kind.subtitle)},
                        {"icon", notification_settings::noticeIcon(key)},
                        {"on", state ? state->notices().enabled(key) : true}};
  }
  return list;
}

QString NotificationSettingsState::systemSubtitle() const {
  return exactly(status().value(QStringLiteral("granted")), true)
             ? QStringLiteral("系统通知已允许 · 后台提醒新消息")
             : QStringLiteral("首次开启时申请系统通知权限");
}

QString NotificationSettingsState::channelLine() const {
  return exactly(status().value(QStringLiteral("channelBlocked")), true)
             ? QStringLiteral("消息通知渠道已关闭，请在系统设置中开启")
             : QStringLiteral("通知权限、声音和锁屏显示可在系统中调整");
}

QString NotificationSettingsState::scheduleLine() const {
  if (!systemEnabled()) return {};
  const QVariantMap s = status();
  // The order decides: a scheduled check wins over the "supported" flag. An empty status passes
  // both tests and reaches the last line, since a missing "supported" is not taken as false.
  if (exactly(s.value(QStringLiteral("scheduled")), true))
    return QStringLiteral("后台检查已安排 · 受系统省电调度限制");
  if (exactly(s.value(QStringLiteral("supported")), false))
    return QStringLiteral("当前安装包需要更新，才能使用系统通知");
  return QStringLiteral("电脑端需保持程序运行");
}

QString NotificationSettingsState::footnote() const {
  const QString line = state ? state->notices().status() : QString();
  // The fixed text begins with the full stop that ends the status line.
  return line + QStringLiteral(
                    "。同一账号在任一端确认已读后，其余端会在下次同步时清除标记。首次启用不会补弹历史消息；"
                    "聊天室和私信需要先认证墨舍账号。设置按当前账号保存在本机。");
}

void NotificationSettingsState::setPreference(const QString& key, bool value) {
  if (!state) return;
  QPointer<AppState> app(state);
  QPointer<NotificationSettingsState> self(this);
  // Everything is passed as parameters, which are copied into the coroutine's frame; captures
  // would die with this temporary lambda at the first suspension.
  zone::detach([](QPointer<QQuickItem> context, QPointer<AppState> app,
                  QPointer<NotificationSettingsState> self, QString key, bool value) -> QCoro::Task<> {
    // Named first: GCC 12 mishandles a lambda turned into a std::function inside co_await.
    std::function<QCoro::Task<>()> change = [app, key, value]() -> QCoro::Task<> {
      // Tested when the action runs, as the state may have been destroyed since the call.
      if (app) co_await app->notices().setPreference(key, value);
    };
    QCoro::Task<> step = shared::action(context, std::move(change));
    co_await step;
    // A refused change: the switch shows the stored value again.
    if (self) Q_EMIT self->changed();
  }(item, app, self, key, value));
}

void NotificationSettingsState::openSystemSettings() {
  if (!state) return;
  QPointer<AppState> app(state);
  zone::detach(shared::action(item, [app]() -> QCoro::Task<> {
    if (app) co_await app->notices().systemNotices().settings();
  }));
}
