/*
 * Takes the user from links or pasted text to a draft and then to an import record. Extraction
 * fills the sources, generation turns them into a request that is kept for recovery and into a
 * draft, and import combines that draft with the ticked choices. Extraction, generation, saving
 * and testing run through action, which admits one step at a time and numbers it. After a
 * suspension a step compares that number and the bound account before it writes, so a cancelled,
 * closed or switched dialog discards late results. The start methods hand these coroutines to the
 * launcher for the QML side.
 */
#include "pages/assistant/ai_assistant_dialog_state.h"

#include <QDateTime>
#include <QUrl>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/ai/assistant_values.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "core/state/browse_cache.h"
#include "core/state/secure_vault.h"
#include "core/submission/submission_extras.h"
#include "core/translation/translation.h"
#include "ui/shared_actions.h"
#include "ui/ui_values.h"

namespace {

const QString runningText = QStringLiteral("正在处理，请稍候。原标题将保持不变。");
const QString failedText = QStringLiteral("操作失败或连接超时，请检查网络后重试");

QString textOf(const Json& object, const char* key) { return api::text(api::member(object, key)); }

}  // namespace

AiAssistantDialogState::AiAssistantDialogState(QObject* parent) : QObject(parent) {
  makeTransport = [](QObject* owner) { return new AiTransport(owner); };
  replaceTransport();
  // The signal asks the view to open its picker, and the coroutine waiting on ask continues when
  // imageChosen delivers the answer.
  said.pickImage = [this]() {
    Q_EMIT imagePickRequested();
    return imageAnswer.ask();
  };
}

AiAssistantDialogState::~AiAssistantDialogState() { close(); }

void AiAssistantDialogState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  // The dialog belongs to the account it was first used with.
  if (state && !bound) {
    // Later app states replace the pointer but not these two values. After a login with another
    // uid or generation, current is false and running steps drop their results.
    owner = state->uid();
    generation = state->generation();
    bound = true;
  }
  Q_EMIT appStateChanged();
  notify();
}

// The item is where confirmation dialogs attach, both for question and for the shared actions.
void AiAssistantDialogState::setContext(QQuickItem* item) {
  if (view == item) return;
  view = item;
  said.context = item;
  Q_EMIT appStateChanged();
}

void AiAssistantDialogState::setTransportFactory(TransportFactory factory) {
  // The present transport is replaced at once, so the next step already uses one from the new
  // factory.
  makeTransport = std::move(factory);
  replaceTransport();
}

void AiAssistantDialogState::replaceTransport() {
  if (currentTransport) currentTransport->close();  // aborts what is in flight; stays for late frames
  currentTransport = makeTransport(this);
  // The handler remembers which transport it was connected for. Progress that still arrives from a
  // replaced one fails the comparison and cannot overwrite the counters of a newer run.
  QPointer<AiTransport> transport(currentTransport);
  connect(currentTransport, &AiTransport::batchProgress, this, [this, transport](int done, int total) {
    if (transport != currentTransport) return;
    batchesDone = done;
    batchesTotal = total;
    // Batch progress belongs to translation, so the progress text changes from sources read to
    // batches translated.
    pagesStep = false;
    notify();
  });
}

// The uid alone is not enough: the generation must match as well, so a changed session of the same
// account also counts as another owner.
bool AiAssistantDialogState::current() const {
  return !closed && bound && state && state->uid() == owner && state->generation() == generation;
}

// Reads the run number without raising it; action does that. A step awaited inside another one,
// such as the extraction within classification, therefore shares its number and is cancelled with
// it.
AiAssistantDialogState::Step AiAssistantDialogState::begin() const {
  return Step{runCounter, currentTransport};
}

bool AiAssistantDialogState::stepCurrent(const Step& step) const {
  return current() && step.number == runCounter;
}

// Notifies even when the text is the same. Callers rely on that and set their other fields first,
// so one call publishes them all.
void AiAssistantDialogState::setStatus(const QString& text) {
  statusLine = text;
  notify();
}

// Draft and kept request go together, because recovering the old request after a change of sources
// or service would bring back a draft for the old ones.
void AiAssistantDialogState::dropDraft() {
  draft.reset();
  kept.reset();
}

// Fields ---------------------------------------------------------------------------------------

void AiAssistantDialogState::setAddress(const QString& value) {
  // Edits to address, key and model stay in memory until a step calls save. An equal value returns
  // early, so a bound field does not notify itself in a circle.
  if (settings.address == value) return;
  settings.address = value;
  notify();
}
void AiAssistantDialogState::setApiKey(const QString& value) {
  if (settings.key == value) return;
  settings.key = value;
  notify();
}
void AiAssistantDialogState::setModel(const QString& value) {
  if (settings.model == value) return;
  settings.model = value;
  notify();
}
void AiAssistantDialogState::setLinks(const QString& value) {
  if (linkField == value) return;
  linkField = value;
  notify();
}
void AiAssistantDialogState::setMaterial(const QString& value) {
  if (materialField == value) return;
  materialField = value;
  notify();
}
// Takes effect at the next generation; an existing draft stays.
void AiAssistantDialogState::setNoTranslation(bool on) {
  if (plainCopy == on) return;
  plainCopy = on;
  notify();
}
void AiAssistantDialogState::setDraftTitle(const QString& value) {
  if (titleField == value) return;
  titleField = value;
  notify();
}
void AiAssistantDialogState::setReplaceTitle(bool on) {
  choices.replaceTitle = on;
  notify();
}
void AiAssistantDialogState::setImportBody(bool on) {
  choices.importBody = on;
  notify();
}
void AiAssistantDialogState::setReplaceCover(bool on) {
  choices.replaceCover = on;
  notify();
}
void AiAssistantDialogState::setAppendBody(bool on) {
  choices.appendBody = on;
  notify();
}

// Sends no notification, so the source rows are not read again at each keystroke. The text reaches
// the service with the next generation, while a draft already made is not touched.
void AiAssistantDialogState::setSourceTitle(int index, const QString& text) {
  if (busy() || index < 0 || index >= int(sources.size())) return;
  // Sources from the manual mode have no title key; the index operator adds it on the first edit.
  sources[size_t(index)]["title"] = text.toStdString();
}

void AiAssistantDialogState::setSourceText(int index, const QString& text) {
  if (busy() || index < 0 || index >= int(sources.size())) return;
  sources[size_t(index)]["text"] = text.toStdString();
}

// Derived values -------------------------------------------------------------------------------

QString AiAssistantDialogState::progressText() const {
  // Empty until a total is known, since action sets both counters to zero at the start. Two of
  // five pages read gives "已读取 2 / 5 个来源".
  if (!isRunning || batchesTotal <= 0) return {};
  return (pagesStep ? QStringLiteral("已读取 ") : QStringLiteral("已翻译 ")) + QString::number(batchesDone) +
         QStringLiteral(" / ") + QString::number(batchesTotal) +
         (pagesStep ? QStringLiteral(" 个来源") : QStringLiteral(" 批"));
}

QVariantList AiAssistantDialogState::sourceRows() const {
  QVariantList rows;
  int index = 0;
  for (const Json& source : sources) {
    const QString url = textOf(source, "url");
    // A source with blocks holds its full text and image order there, so its plain text is offered
    // for checking and marked read-only.
    const bool blocks = !api::rows(api::member(source, "blocks")).empty();
    // The version grows with each completed extraction, so the same link gets new editor keys and
    // an editor does not carry over old text. Index 0, address U and version 3 give
    // "ai.source.0.title.U.3".
    const QString suffix = url + QLatin1Char('.') + QString::number(version);
    rows.append(QVariantMap{
        {"index", index},
        {"header", QStringLiteral("来源 ") + QString::number(index + 1)},
        {"counts", QString::number(assistant::blockCount(source, "image")) + QStringLiteral(" 张图片 · ") +
                       QString::number(assistant::blockCount(source, "video")) + QStringLiteral(" 个视频")},
        {"title", textOf(source, "title")},
        {"text", textOf(source, "text")},
        {"url", url},
        {"readOnly", blocks},
        {"textHelp", blocks ? QStringLiteral("已保留完整原文与图片顺序；此处供核对")
                            : QStringLiteral("粘贴原文，正文会逐段翻译")},
        {"titleKey",
         QStringLiteral("ai.source.") + QString::number(index) + QStringLiteral(".title.") + suffix},
        {"bodyKey",
         QStringLiteral("ai.source.") + QString::number(index) + QStringLiteral(".body.") + suffix},
    });
    ++index;
  }
  return rows;
}

bool AiAssistantDialogState::draftHasBlocks() const {
  return draft && api::member(draft->draft(), "blocks").is_array();
}

QString AiAssistantDialogState::titleHelp() const {
  return draft && !draft->title().isEmpty() ? QStringLiteral("保留原标题；DLsite 链接自动追加 [RJ号]")
                                            : QStringLiteral("未提取到原标题，请先补充作品名称");
}

// Facts are merged when the body is read, not stored in the draft, so confirming other facts
// changes the result without a new generation.
QString AiAssistantDialogState::organizedBody() const {
  return draft ? assistant::organizedBody(*draft, metadata) : QString();
}

QString AiAssistantDialogState::previewBody() const {
  const QString body = organizedBody();
  // Without the purchase tick or an uploaded proof the preview is just the organized body.
  if (!draft || !bought || proof.isEmpty()) return body;
  try {
    return submission_extras::placePurchaseProof(body, proof);
  } catch (const ApiFailure&) {
    return body;  // only https proofs are ever kept; the preview never fails over one
  }
}

QString AiAssistantDialogState::draftSummary() const {
  return draft ? textOf(draft->draft(), "summary") : QString();
}

// Recovery is offered for the built-in service alone, and as long as a kept request exists.
// Extracting again or switching the service drops that request.
bool AiAssistantDialogState::canRecover() const { return !busy() && kept && !settings.custom && !plainCopy; }

QString AiAssistantDialogState::generateLabel() const {
  return draft ? QStringLiteral("重新生成") : QStringLiteral("生成草稿");
}

QString AiAssistantDialogState::bottomHint() const {
  return busy() ? QStringLiteral("正在处理，原标题保持不变…")
                : QStringLiteral("生成后先预览，导入后仍可编辑");
}

QString AiAssistantDialogState::serviceNotice() const {
  return settings.custom ? QStringLiteral("连接你自己的模型服务。密钥仅在本机加密保存。")
                         : QStringLiteral("认证墨舍账号后使用共享免费额度，无需填写 API。");
}

QString AiAssistantDialogState::quotaNote() const {
  return settings.custom
             ? QStringLiteral(
                   "不占内置次数，仍受服务商额度和设备容量限制。公开介绍会发送至你填写的 API "
                   "服务；测试连接也可能计费。")
             : QStringLiteral(
                   "每 UID 每天 3 次，全体共享 16 段翻译预算，UTC 零点重置。生成开始即计次，失败不自动重试。"
                   "介绍过长会提示切换自定义 AI，不截断内容。所选介绍交给 Cloudflare AI，结果缓存 1 小时。");
}

// The step runner -------------------------------------------------------------------------------

QCoro::Task<> AiAssistantDialogState::action(std::function<QCoro::Task<>()> task) {
  // A call during another step, an upload or a foreign session is dropped silently; it is not
  // queued.
  if (isRunning || isUploading || !current()) co_return;
  // The number identifies this run. cancel, close and a later run raise the counter, and the
  // comparisons below then fail.
  const int n = ++runCounter;
  QPointer<AiAssistantDialogState> self(this);
  isRunning = true;
  batchesDone = batchesTotal = 0;
  setStatus(runningText);
  try {
    co_await task();
  } catch (const ApiFailure& failure) {
    // The dialog may have been destroyed during the wait, so this check has to come before any
    // member is read.
    if (!self) co_return;
    // An error from a superseded run, for instance one caused by closing its transport, must not
    // replace the newer status.
    if (current() && n == runCounter) {
      // The built-in service no longer knows this identity: consent is asked again next time.
      if (!settings.custom && failure.code() == 401) {
        // Once the identity has expired, verify no longer returns early and puts its question
        // again before the next built-in request.
        state->expireIdentity();
        zone::detach(SecureVault().remove(SecureVaultKeys::chat(owner)));
      }
      setStatus(failure.message());
    }
  } catch (...) {
    if (!self) co_return;
    if (current() && n == runCounter) setStatus(failedText);
  }
  if (!self) co_return;
  // A superseded run leaves the flag alone: cancel has already cleared it, and a newer run may
  // have set it again.
  if (current() && n == runCounter) {
    isRunning = false;
    notify();
  }
}

void AiAssistantDialogState::cancel() {
  // Raised before the transport is closed, so the error this causes in the waiting step is
  // recognised as stale and the cancel text stays. The kept request survives for recovery.
  ++runCounter;
  replaceTransport();
  isRunning = false;
  setStatus(QStringLiteral("已取消。本次内置生成若已开始，仍计入额度；可用“恢复上次结果”读取，不重复扣次。"));
}

void AiAssistantDialogState::close() {
  // The destructor calls this too, so a dialog that was closed earlier passes through here twice
  // and the second call does nothing.
  if (closed) return;
  closed = true;
  ++runCounter;
  if (currentTransport) currentTransport->close();
}

QCoro::Task<bool> AiAssistantDialogState::question(QString title, QString body, QString actionLabel) {
  // When the ask function is set it answers in place of the confirmation dialog.
  if (ask) co_return co_await ask(std::move(title), std::move(body), std::move(actionLabel));
  co_return co_await shared::confirm(view, std::move(title), std::move(body), std::move(actionLabel));
}

// Settings -------------------------------------------------------------------------------------

QCoro::Task<> AiAssistantDialogState::load() {
  QPointer<AiAssistantDialogState> self(this);
  const qint64 uid = owner;
  try {
    SubmissionGuidance rules = co_await SubmissionGuidance::load();
    if (!self) co_return;
    guidance = std::move(rules);
    if (state && state->categories().empty()) {
      // A failure here is ignored because the dialog works without the tree, and classifyStep
      // loads it again when it is empty.
      try {
        co_await state->loadCategories();
      } catch (...) {
      }
      if (!self) co_return;
    }
    const AiSettings stored = co_await ai_settings::load(uid);
    // After an account switch the settings just read belong to the previous uid and are not shown.
    if (!self || !current()) co_return;
    settings = stored;
    readOk = true;
    ready = true;
    notify();
  } catch (...) {
    if (!self || !current()) co_return;
    // Ready is set after a failure too, so the dialog opens and the settings can be typed in
    // again; readOk tells the two cases apart.
    ready = true;
    readOk = false;
    setStatus(QStringLiteral("无法读取加密配置，请重新填写"));
  }
}

QCoro::Task<> AiAssistantDialogState::save(bool validate) {
  // Throws instead of returning, so the calling step ends here and does not go on to contact a
  // service under another account.
  if (!current()) throw ApiFailure(409, QStringLiteral("账号已切换"));
  if (validate) ai_settings::validate(settings);
  co_await ai_settings::save(owner, settings);
}

QCoro::Task<> AiAssistantDialogState::saveSettings() {
  std::function<QCoro::Task<>()> body = [this] { return saveStep(); };
  co_await action(std::move(body));
}

QCoro::Task<> AiAssistantDialogState::saveStep() {
  QPointer<AiAssistantDialogState> self(this);
  const Step step = self->begin();
  co_await self->save(true);
  if (self && self->stepCurrent(step)) self->setStatus(QStringLiteral("配置已加密保存在本机"));
}

QCoro::Task<> AiAssistantDialogState::testConnection() {
  std::function<QCoro::Task<>()> body = [this] { return testStep(); };
  co_await action(std::move(body));
}

QCoro::Task<> AiAssistantDialogState::testStep() {
  QPointer<AiAssistantDialogState> self(this);
  const Step step = self->begin();
  // The settings are validated and stored before the test, so the test starts from the settings
  // that were saved. Invalid ones end the step without a connection.
  co_await self->save(true);
  if (!self || !self->stepCurrent(step) || !step.transport) co_return;
  co_await ai_settings::testConnection(*step.transport, self->settings);
  if (self && self->stepCurrent(step)) self->setStatus(QStringLiteral("连接成功；测试可能消耗服务商额度"));
}

// Works outside action but does nothing while the dialog is busy or when the service is already
// chosen.
QCoro::Task<> AiAssistantDialogState::chooseService(bool customChoice) {
  if (busy() || settings.custom == customChoice) co_return;
  QPointer<AiAssistantDialogState> self(this);
  settings.custom = customChoice;
  // The kept request was prepared for the other service; for the built-in one it must also have
  // passed the budget check, which a custom request skips.
  dropDraft();
  notify();
  try {
    // Saved without validation, because a custom service just switched on may still lack its key
    // or address. If saving fails, the switch remains in memory.
    co_await save(false);
  } catch (...) {
    if (self && current()) setStatus(QStringLiteral("配置暂未保存，请重试"));
  }
}

// Sources --------------------------------------------------------------------------------------

QCoro::Task<Json> AiAssistantDialogState::cachedSource(QPointer<AiTransport> transport, QString link) {
  if (!state || !transport) throw ApiFailure(499, QStringLiteral("已取消"));
  BrowseCache& cache = state->cache();
  // The key includes the account, so one account does not read pages cached for another.
  const QString key = assistant::sourceCacheKey(owner, link);
  // Read before the download and passed to putJson afterwards, so the entry is stored with the
  // generation in which the fetch began, even if the cache has moved on since.
  const int cacheGeneration = cache.generation();
  if (const auto hit = cache.json(key, assistant::sourceCacheSeconds)) co_return *hit;
  Json source = co_await transport->source(link);
  if (state) co_await state->cache().putJson(key, source, cacheGeneration);
  co_return source;
}

QCoro::Task<> AiAssistantDialogState::extract(bool manual) {
  std::function<QCoro::Task<>()> body = [this, manual] { return extractStep(manual); };
  co_await action(std::move(body));
}

// Builds the new source list aside and swaps it in at the end. If one of several links fails or
// the step is cancelled, the earlier sources, facts and draft stay as they were.
QCoro::Task<> AiAssistantDialogState::extractStep(bool manual) {
  QPointer<AiAssistantDialogState> self(this);
  const Step step = self->begin();
  const QStringList links = assistant::splitLinks(self->linkField);
  Json fetched = Json::array();
  for (const QString& link : links) {
    ai::aiSourceUrl(link);
    // Manual mode makes one source per link with empty text and without loading the page; the user
    // pastes the text later.
    if (manual) {
      Json source = Json::object();
      source["url"] = link.toStdString();
      source["text"] = "";
      source["cover"] = "";
      fetched.push_back(std::move(source));
      continue;
    }
    if (self->stepCurrent(step)) {
      self->pagesStep = true;
      // Shows how many pages are finished before the next one starts, so three links give 0, 1 and
      // 2 of 3.
      self->batchesDone = int(fetched.size());
      self->batchesTotal = int(links.size());
      self->notify();
    }
    Json source = co_await self->cachedSource(step.transport, link);
    if (!self || !self->stepCurrent(step)) co_return;
    fetched.push_back(std::move(source));
  }
  if (!self || !self->stepCurrent(step)) co_return;
  // A new set of sources: the proof, the facts, the draft and the kept request belong to the old.
  if (!self->sources.empty()) self->proof.clear();
  self->version += 1;
  self->sources = std::move(fetched);
  self->metadata = Json::array();
  if (!self->kindFixed && self->guidance) {
    self->workKind = self->guidance->guess(self->sources);
    self->recommendSourceCategories();
  }
  self->dropDraft();
  // Emitted after list, version, facts and draft have changed, so a listener that reads them sees
  // one consistent set.
  Q_EMIT self->sourcesChanged();
  self->setStatus(assistant::extractionStatus(self->sources, manual));
}

// Generation -----------------------------------------------------------------------------------

QCoro::Task<> AiAssistantDialogState::verify() {
  if (!state) throw ApiFailure(409, QStringLiteral("账号已切换"));
  if (state->verified()) co_return;
  QPointer<AiAssistantDialogState> self(this);
  const bool agreed = co_await question(
      QStringLiteral("认证墨舍账号"),
      QStringLiteral("内置AI按墨舍UID分配额度。将当前登录会话交给岚帆服务向官网验证，不保存官网密码或会话。"
                     "你选择的公开介绍会交给Cloudflare AI处理，草稿缓存1小时。"),
      QStringLiteral("认证并继续"));
  // The question may stay open longer than the dialog or the login, so both are checked before the
  // session is handed over.
  if (agreed && self && self->current()) {
    co_await self->state->enableIdentity();
    co_return;
  }
  // Refusing, closing and switching the account all end here. Throwing keeps the caller from
  // continuing to its request without an identity.
  throw ApiFailure(499, QStringLiteral("已取消认证"));
}

QCoro::Task<AiDraft> AiAssistantDialogState::builtinDraft(Step step, Json request) {
  QPointer<AiAssistantDialogState> self(this);
  co_await verify();
  // This coroutine owes its caller a draft, so it throws where other steps just return. action
  // shows no text for it when the run is stale.
  if (!self || !self->stepCurrent(step) || !step.transport) throw ApiFailure(499, QStringLiteral("已取消"));
  AiTransport::JsonOptions options;
  // The service gets a body-only form of the request. The titles are put back below from the full
  // request, so the original wording is retained.
  options.body = translation::builtinBodyOnlyRequest(request);
  options.token = self->state->token();
  options.builtin = true;
  options.timeout = std::chrono::seconds(240);
  const QUrl address(deployment::current().serviceOrigin + QStringLiteral("/ai/v2/draft"));
  const Json answer = co_await step.transport->json(address, std::move(options));
  if (!self || !self->stepCurrent(step)) throw ApiFailure(499, QStringLiteral("已取消"));
  const Json restored = translation::restoreOriginalSourceTitles(api::member(answer, "draft"), request);
  AiDraft result = AiDraft::parse(restored);
  // Assigned without notifying: generateStep picks the line up as its closing text and publishes
  // it together with the draft.
  self->statusLine = QStringLiteral("今日个人剩余 ") + api::text(api::member(answer, "remaining")) +
                     QStringLiteral(" 次 · 共享翻译预算剩余 ") +
                     api::text(api::member(answer, "shared_remaining")) + QStringLiteral(" 段，UTC零点重置");
  co_return result;
}

QCoro::Task<> AiAssistantDialogState::generate(bool recover) {
  std::function<QCoro::Task<>()> body = [this, recover] { return generateStep(recover); };
  co_await action(std::move(body));
}

QCoro::Task<> AiAssistantDialogState::generateStep(bool recover) {
  QPointer<AiAssistantDialogState> self(this);
  const Step step = self->begin();
  // Copying the original text needs no model service, so incomplete settings are accepted in that
  // case.
  co_await self->save(!self->plainCopy);
  if (!self || !self->stepCurrent(step)) co_return;
  // Recovery skips this block and sends the kept request with its old nonce, while a new
  // generation gets a fresh one.
  if (!recover) {
    if (self->sources.empty()) throw ApiFailure(400, QStringLiteral("请先提取链接，或填链接并使用粘贴素材"));
    // Without the posting rules the kind of work is left for the service to recognise.
    const QString type =
        self->guidance ? SubmissionGuidance::transportType(self->workKind) : QStringLiteral("auto");
    Json request = translation::translationRequest(self->sources, self->materialField, type, api::nonce());
    // Checked before the kept request is replaced, so a text over the budget leaves the previous
    // request and draft in place.
    if (!self->settings.custom && !self->plainCopy) assistant::checkBuiltinBudget(request);
    self->kept = std::move(request);
    self->draft.reset();
    self->notify();
  }
  if (!self->kept) throw ApiFailure(400, QStringLiteral("还没有可恢复的任务"));
  // A copy, because a cancel followed by another extraction can reset the kept request while this
  // run is still waiting.
  const Json request = *self->kept;

  std::optional<AiDraft> made;
  QString done;
  if (self->plainCopy) {
    const Json working = translation::workingSources(request);
    const translation::TranslationPlan plan(working);
    QMap<QString, QString> same;
    // Each piece is mapped to itself, so the plain copy is assembled the same way as a translation
    // and keeps its structure without a service call.
    for (const auto& piece : plan.pieces()) same.insert(piece.id, piece.text);
    made = AiDraft::parse(plan.assemble(working, QStringLiteral("auto"), same));
    done = QStringLiteral("已按原文带入，没有调用AI，也没有消耗内置次数");
  } else if (self->settings.custom) {
    if (!step.transport) co_return;
    const AiSettings use = self->settings;
    AiDraft translated = co_await step.transport->custom(use.address, use.key, use.model, request);
    made = std::move(translated);
    done = QStringLiteral("已逐段翻译，介绍图片保留原顺序；请核对原文后导入");
  } else {
    AiDraft translated = co_await self->builtinDraft(step, request);
    if (!self) co_return;
    made = std::move(translated);
    done = self->statusLine;
  }
  // The draft is stored after this check, so a reply that arrives after a cancel is discarded.
  if (!self || !self->stepCurrent(step)) co_return;
  self->draft = std::move(made);
  // The new draft's title replaces whatever was typed into the title field before.
  self->titleField = assistant::defaultTitle(self->draft);
  self->setStatus(done);
}

void AiAssistantDialogState::takeOrganizedBody(const QString& html, const QString& statusText) {
  if (!draft) return;
  draft = draft->withOrganizedBody(html);
  // The given text becomes the draft's body, and organizedBody would otherwise add the confirmed
  // facts to it a second time.
  metadata = Json::array();
  setStatus(statusText);
}

// Import ---------------------------------------------------------------------------------------

QCoro::Task<std::optional<AiImport>> AiAssistantDialogState::importDraft() {
  // Collects the choices into one record and announces it. A condition that is not met sets a
  // status and returns nothing, leaving the draft available for another try.
  if (!current() || busy() || !draft) co_return std::nullopt;
  QPointer<AiAssistantDialogState> self(this);
  if (bought && proof.isEmpty()) {
    setStatus(QStringLiteral("自购资源请先上传一张自购证明"));
    co_return std::nullopt;
  }
  // The proof is placed inside the body, so without the body there would be nothing to carry it.
  if (bought && !choices.importBody) {
    setStatus(QStringLiteral("自购证明需随正文导入，请勾选“导入正文”"));
    co_return std::nullopt;
  }
  if (choices.replaceTitle) {
    QStringList urls;
    for (const Json& source : api::rows(api::member(draft->draft(), "sources")))
      urls.append(textOf(source, "url"));
    // The ids found in the source links are added before the empty check, so a blank title can
    // pass if the links supply one. The field shows the completed title even when the import stops
    // later.
    titleField = submission_extras::withDlsiteIds(titleField, urls);
    notify();
    if (titleField.trimmed().isEmpty()) {
      setStatus(QStringLiteral("请补充投稿标题"));
      co_return std::nullopt;
    }
  }
  const QSet<qint64> proposed = proposedCategories();
  if (takeCategories && proposed.isEmpty()) {
    setStatus(QStringLiteral("请重新确认分类"));
    co_return std::nullopt;
  }
  // Copied before the question is asked, so changing a tick while it is open does not alter what
  // the user agreed to.
  assistant::ImportChoices picked;
  picked.replaceTitle = choices.replaceTitle;
  picked.importBody = choices.importBody;
  picked.replaceCover = choices.replaceCover;
  picked.appendBody = choices.appendBody;
  // Left unset when the box is off, which differs from an empty selection; the check above has
  // already refused that one.
  if (takeCategories) picked.categories = proposed;
  picked.kind = workKind;
  picked.aiImages = imagesByAi;
  picked.title = titleField;
  if (bought) picked.proofUrl = proof;
  // An import that just appends replaces no field and needs no confirmation.
  if (!assistant::appendOnly(picked)) {
    const bool agreed = co_await question(
        QStringLiteral("导入这份草稿？"),
        QStringLiteral("选中的标题、分类或封面将替换原字段。正文按你的选择追加或替换，尚未提交网站。"),
        QStringLiteral("导入"));
    if (!agreed) co_return std::nullopt;
  }
  // While the question was open the dialog may have been closed or destroyed, the account switched
  // or the draft dropped.
  if (!self || !self->current() || !self->draft) co_return std::nullopt;
  AiImport record = assistant::importRecord(*self->draft, self->metadata, self->sources, picked);
  // Stored before the signal, so a receiver can call takeImport directly from its handler.
  self->readyImport = record;
  Q_EMIT self->importReady();
  co_return record;
}

std::optional<AiImport> AiAssistantDialogState::takeImport() {
  // Hands the record over once and empties the slot, so a second call returns nothing and the same
  // draft is not imported twice.
  return std::exchange(readyImport, std::nullopt);
}

// QML entries ----------------------------------------------------------------------------------

void AiAssistantDialogState::startLoad() { said.launch(load()); }
void AiAssistantDialogState::startAutoClassify() { said.launch(autoClassify()); }
void AiAssistantDialogState::startUploadProof() { said.launch(uploadProof()); }
void AiAssistantDialogState::startExtract(bool manual) { said.launch(extract(manual)); }
void AiAssistantDialogState::startGenerate(bool recover) { said.launch(generate(recover)); }
void AiAssistantDialogState::startSaveSettings() { said.launch(saveSettings()); }
void AiAssistantDialogState::startTestConnection() { said.launch(testConnection()); }
void AiAssistantDialogState::startChooseService(bool customChoice) {
  said.launch(chooseService(customChoice));
}
void AiAssistantDialogState::startImport() {
  QPointer<AiAssistantDialogState> self(this);
  // The pointer is passed as a parameter because parameters are copied into the coroutine, while
  // captures would end with the temporary lambda. The returned record is not needed here; it
  // travels through importReady and takeImport.
  said.launch([](QPointer<AiAssistantDialogState> dialog) -> QCoro::Task<> {
    if (dialog) co_await dialog->importDraft();
  }(self));
}
