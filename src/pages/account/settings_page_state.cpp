/*
 * Supplies the settings hub with its fixed entries and texts, and passes appearance changes on to
 * the AppState. Values are read from the state on demand and not cached here; its changed() signal
 * is forwarded so that the view reads them again. The setters launch the state's own tasks through
 * a Feedback built for the current context. A tapped entry comes back as an index into the same
 * list the view was given, and ends in a route or in dialogRequested().
 */
#include "pages/account/settings_page_state.h"

#include <QUrl>

#include "core/config/client_config_store.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/platform.h"
#include "core/updates/patch_updates.h"
#include "ui/page_feedback.h"
#include "ui/shared.h"

namespace settings_hub {

const QList<Entry>& entries() {
  // Built once, on the first call. The order matters, since activate() looks entries up by
  // position, and each entry fills either the route or the dialog name, leaving the other empty.
  static const QList<Entry> list = {
      {"编辑个人资料", "昵称、简介、头像与背景", "badge", "profile", {}},
      {"网络与代理", "系统代理、局域网 Clash 与补丁连接", "settings_input_antenna", "networkSettings", {}},
      {"账号安全", "修改密码、更改绑定邮箱", "shield", "security", {}},
      {"通知设置", "私信、艾特与回复的应用内提醒", "notifications", "noticeSettings", {}},
      {"签到设置", "打开应用、后台与云端签到", "event_available", "checkin", {}},
      {"阅读与外观", "主题、正文字号与分类页排版", "palette", "appearance", {}},
      {"检查更新",
       QStringLiteral("当前版本 ") + QString::fromLatin1(platform::clientVersion),
       "system_update",
       "updates",
       {}},
      {"本地缓存", "缓存浏览内容、图片与清理空间", "storage", {}, "cache"},
      {"个人投稿习惯", "正文字号、行高与段落间距", "tune", {}, "habits"},
      {"诊断信息", "查看、复制和清空本机异常记录", "bug_report", {}, "diagnostics"},
  };
  return list;
}

QString footnote(const QString& siteOrigin) {
  // host() drops the scheme, port and path of the origin.
  return QStringLiteral("非官方客户端 · 站点内容与账号服务由 ") + QUrl(siteOrigin).host() +
         QStringLiteral(
             " 提供。\n聊天与私信使用墨舍认证；官网会话仅临时用于核验，服务不保存密码或官网会话。");
}

QString fontSizeLine(double size) {
  // Rounds for display only: 17.6 reads as 18 px, while the stored size keeps its fraction.
  return QStringLiteral("正文字号  ") + QString::number(qRound(size)) + QStringLiteral(" px");
}

// The platform named in the notes is the one this build runs on and installs for.
QString buildLine() {
#ifdef Q_OS_MACOS
  return QStringLiteral("Qt Desktop · macOS Apple Silicon");
#else
  return QStringLiteral("Qt Desktop · Linux x86_64");
#endif
}

QString installLine() {
#ifdef Q_OS_MACOS
  return QStringLiteral("下载完成后自动打开 PKG 安装器，按系统提示安装。");
#else
  return QStringLiteral("下载完成后自动打开系统安装程序，按系统提示安装。");
#endif
}

QString updatesSubtitle() {
#ifdef Q_OS_MACOS
  return QStringLiteral("墨舍 · 岚帆 macOS 客户端");
#else
  return QStringLiteral("墨舍 · 岚帆 Linux 客户端");
#endif
}

}  // namespace settings_hub

SettingsPageState::SettingsPageState(QObject* parent) : QObject(parent) {}

void SettingsPageState::setAppState(AppState* value) {
  if (state == value) return;
  // Without this the previous state would go on triggering changed() here after being replaced.
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  if (state) connect(state, &AppState::changed, this, &SettingsPageState::changed);
  // Both signals are needed: `patches` is notified by the first, while `dark`, `fontSize` and
  // `configRevision` are notified by the second.
  Q_EMIT appStateChanged();
  Q_EMIT changed();
}

void SettingsPageState::setContext(QQuickItem* item) {
  if (contextItem == item) return;
  contextItem = item;
  Q_EMIT appStateChanged();
}

QVariantList SettingsPageState::entryList() const {
  QVariantList list;
  // Route and dialog name are left out; the view only hands the position back to activate().
  for (const settings_hub::Entry& entry : settings_hub::entries())
    list.append(QVariantMap{{"title", entry.title}, {"subtitle", entry.subtitle}, {"icon", entry.icon}});
  return list;
}

QString SettingsPageState::footnote() const {
  return settings_hub::footnote(deployment::current().siteOrigin);
}

QString SettingsPageState::versionText() const {
  return QStringLiteral("岚帆 ") + QString::fromLatin1(platform::clientVersion);
}

// The pointer is borrowed from the state, and is null while there is none.
PatchUpdates* SettingsPageState::patches() const { return state ? &state->patches() : nullptr; }

int SettingsPageState::configRevision() const { return state ? state->clientConfig().revision() : 0; }

void SettingsPageState::setDark(bool on) {
  // Nothing is emitted here: the view learns of the new value through the forwarded
  // AppState::changed.
  if (state) shared::Feedback::at(contextItem, QStringLiteral("settings")).launch(state->setDark(on));
}

// The same value is stored again when the chosen chip was already selected.
void SettingsPageState::setCategoryTabs(bool tabs) {
  if (state)
    shared::Feedback::at(contextItem, QStringLiteral("settings")).launch(state->setCategoryLayout(tabs));
}

void SettingsPageState::setFontSize(double size) {
  if (state) shared::Feedback::at(contextItem, QStringLiteral("settings")).launch(state->setFont(size));
}

void SettingsPageState::activate(int index) {
  const QList<settings_hub::Entry>& list = settings_hub::entries();
  if (index < 0 || index >= list.size()) return;
  const settings_hub::Entry& entry = list.at(index);
  // A route takes precedence. Index 0 opens "profile"; index 7 has no route, so it emits
  // dialogRequested("cache").
  if (!entry.route.isEmpty()) {
    shared::openRoute(contextItem, DeskRoute(entry.route, entry.title));
    return;
  }
  Q_EMIT dialogRequested(entry.dialog);
}
