#include "pages/assistant/ai_assistant_hub_state.h"

#include <QDateTime>

#include "core/ai/assistant_values.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "look/desk_route.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace {
QCoro::Task<> handOffWhileAlive(QPointer<AiAssistantHubState> hub, AiImport record) {
  if (hub) co_await hub->handOff(std::move(record));
}
}  // namespace

AiAssistantHubState::AiAssistantHubState(QObject* parent)
    : QObject(parent), section(new AiAssistantDialogState(this)) {
  connect(section, &AiAssistantDialogState::importReady, this, &AiAssistantHubState::takeImport);
}

void AiAssistantHubState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  section->setAppState(value);
  Q_EMIT appStateChanged();
}

void AiAssistantHubState::setContext(QQuickItem* item) {
  if (view == item) return;
  view = item;
  section->setContext(item);
  Q_EMIT appStateChanged();
}

void AiAssistantHubState::setStandalone(bool on) {
  if (ownPage == on) return;
  ownPage = on;
  Q_EMIT appStateChanged();
}

void AiAssistantHubState::dismiss() {
  section->close();
  Q_EMIT finished(false);
}

void AiAssistantHubState::takeImport() {
  std::optional<AiImport> record = section->takeImport();
  if (!record) return;
  if (ownPage) {
    QPointer<QQuickItem> at(view);
    std::function<QCoro::Task<>()> task = [self = QPointer<AiAssistantHubState>(this), kept = *record] {
      return handOffWhileAlive(self, kept);
    };
    zone::detach(shared::action(at, std::move(task)));
    return;
  }
  outcome = std::move(record);
  section->close();
  Q_EMIT finished(true);
}

QCoro::Task<> AiAssistantHubState::handOff(AiImport record) {
  QPointer<AiAssistantHubState> self(this);
  QPointer<AppState> app(state);
  if (!app || !section->current()) throw ApiFailure(409, QStringLiteral("账号已切换"));
  const qint64 owner = app->uid();
  const int generation = app->generation();
  const QString key = QStringLiteral("ai-") + api::nonce();
  const Json draft = assistant::editorDraft(record, owner, QDateTime::currentDateTime());
  co_await app->saveDraft(key, draft, owner);
  if (!self || !app || app->uid() != owner || app->generation() != generation) co_return;
  self->draftKey = key;
  self->section->close();
  Q_EMIT self->finished(true);
  if (self->view)
    shared::openRoute(self->view, DeskRoute(QStringLiteral("editor"), QStringLiteral("新建投稿"), key));
}
