/*
 * Asks for consent, then has AppState enable the social identity, and reports whether the same
 * account ends up verified. The dialog comes in as a function, so ensureSocialIdentity() is tied
 * to no view; verify() supplies one over the given item and runs the whole as a shared action.
 */
#include "social_identity.h"

#include <QQuickItem>

#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace following {

Confirm confirmOver(QPointer<QQuickItem> context) {
  return [context](QString title, QString text, QString action) {
    return shared::confirm(context, std::move(title), std::move(text), std::move(action));
  };
}

Message messageOver(QPointer<QQuickItem> context) {
  return [context](QString text) { shared::message(context, text); };
}

QCoro::Task<bool> ensureSocialIdentity(QPointer<AppState> state, Confirm confirm,
                                       std::function<bool()> mounted) {
  if (!state) co_return false;
  // Noted before the dialog opens, because the account can change during either wait.
  const qint64 owner = state->uid();
  if (state->verified()) co_return true;
  const bool agreed = co_await confirm(
      QStringLiteral("认证墨舍账号"),
      QStringLiteral(
          "关注、粉丝与动态使用岚帆独立服务，手机和电脑共享。认证时临时将当前官网会话交给服务核验UID，"
          "不保存官网密码或会话；官网网页不会同步这些关注关系。"),
      QStringLiteral("认证并继续"));
  if (!agreed || !state) co_return false;
  co_await state->enableIdentity();
  // The state is tested first, as it may be gone by now. Success also needs the asking view to be
  // still shown.
  co_return state&& mounted() && state->uid() == owner && state->verified();
}

}  // namespace following

void SocialGateActions::verify(QQuickItem* context) {
  QPointer<QQuickItem> item(context);
  QPointer<AppState> state(shared::stateOf(context));
  zone::detach(shared::action(item, [item, state]() -> QCoro::Task<> {
    co_await following::ensureSocialIdentity(state, following::confirmOver(item),
                                             [item] { return shared::mounted(item); });
  }));
}
