// The assistant's "投稿资料": the work kind, the categories (the free rule-based proposal, the AI
// check and the hand choice), the confirmed work facts and the purchase proof.
#include <QFile>

#include "base/failure.h"
#include "base/spaces.h"
#include "core/ai/ai_transport.h"
#include "core/ai/assistant_values.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/net/site_api.h"
#include "core/state/app_state_values.h"
#include "core/submission/category_path.h"
#include "core/submission/category_suggestion.h"
#include "core/submission/workbench_exchange.h"
#include "pages/assistant/ai_assistant_dialog_state.h"
#include "ui/ui_values.h"

namespace {

QString textOf(const Json& object, const char* key) { return api::text(api::member(object, key)); }

// Upper limits for the serialized classification request, compared in classifyStep with its UTF-8
// size. A request of exactly 12000 bytes still goes to the built-in service; 12001 is refused
// before anything is sent.
constexpr qsizetype builtinClassifyBytes = 12000;
constexpr qsizetype customClassifyBytes = 200000;

// Texts longer than a field allows keep their first code points.
QString bounded(const QString& text, qsizetype limit) {
  // Counting in UCS-4 makes a character outside the basic plane one unit, so a cut cannot split a
  // surrogate pair. With a limit of 200, a text of 201 code points loses its last one.
  const QList<uint> points = text.toUcs4();
  if (points.size() <= limit) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), limit);
}

// QSet has no defined iteration order, so ids are put in ascending order before they become a
// label, a picker selection or a rule check. The set {7, 2} gives 2, 7.
QList<qint64> sorted(const QSet<qint64>& ids) {
  QList<qint64> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Derived values -------------------------------------------------------------------------------

QSet<qint64> AiAssistantDialogState::proposedCategories() const {
  // A set stored by the picker or by the AI check wins, even when it is empty: an empty choice
  // does not fall back to the proposal.
  if (chosenCategories) return *chosenCategories;
  if (!guidance || !state || proposalLabel.isEmpty()) return {};
  QSet<qint64> ids;
  // The rule-based proposal is kept as its label, so the ids are recovered by splitting that label
  // at "、" and resolving the paths again. Two paths that share an id contribute it once.
  for (const QString& path : proposalLabel.split(QStringLiteral("、"))) {
    const QList<qint64> onPath = guidance->resolve(state->categories(), path);
    // One path that no longer resolves voids the whole proposal, so a partial selection is not
    // imported under a label that names more.
    if (onPath.isEmpty()) return {};
    for (qint64 id : onPath) ids.insert(id);
  }
  return ids;
}

QStringList AiAssistantDialogState::availablePaths() const {
  QStringList paths;
  if (!state) return paths;
  for (const CategoryPath& entry : submission_workbench::fullCategoryPaths(state->categories()))
    paths.append(entry.path);
  return paths;
}

// The labels keep the order of the guidance profiles. kindIndex and chooseKindAt count through the
// same list, so a position means the same kind in all three.
QStringList AiAssistantDialogState::kindLabels() const {
  QStringList out;
  if (!guidance) return out;
  for (const Json& profile : api::rows(guidance->profiles())) out.append(textOf(profile, "label"));
  return out;
}

// Gives -1 while the rules are not loaded or when workKind matches no profile id.
int AiAssistantDialogState::kindIndex() const {
  if (!guidance) return -1;
  int index = 0;
  for (const Json& profile : api::rows(guidance->profiles())) {
    if (textOf(profile, "id") == workKind) return index;
    ++index;
  }
  return -1;
}

QStringList AiAssistantDialogState::profileTips() const {
  QStringList tips;
  if (!guidance) return tips;
  // The reference taken next points into this object, so it has to stay a named local until the
  // loop is done.
  const Json profile = guidance->profile(workKind);
  const Json& listed = api::member(profile, "tips");
  if (!listed.is_array()) return tips;
  for (const Json& tip : listed)
    if (tip.is_string()) tips.append(QStringLiteral("• ") + api::text(tip));
  return tips;
}

QString AiAssistantDialogState::classifyHint() const {
  return settings.custom ? QStringLiteral("直连自定义AI；分类不会修改正文")
                         : QStringLiteral("AI分类与翻译共用每日额度；来源自动推荐不消耗次数");
}

// Counts the resolved ids, not the paths in the label: a single path that resolves to two ids
// shows as 2.
QString AiAssistantDialogState::pickerLabel() const {
  const qsizetype count = proposedCategories().size();
  return count == 0 ? QStringLiteral("从官网完整目录选择分类")
                    : QStringLiteral("已选 ") + QString::number(count) + QStringLiteral(" 项 · 点击修改");
}

QString AiAssistantDialogState::useCategoriesLine() const {
  return proposalLabel.isEmpty() ? QStringLiteral("点击自动分类，或在投稿资料中手动选择")
                                 : proposalLabel + QStringLiteral("（含上级分类；将替换原选择）");
}

QString AiAssistantDialogState::guidanceUrl() const { return guidance ? guidance->sourceUrl() : QString(); }

// Fields ---------------------------------------------------------------------------------------

void AiAssistantDialogState::setAuthor(const QString& value) {
  // The value is clipped before the comparison, so typing past 200 code points gives the same kept
  // text and sends no notification.
  const QString kept = bounded(value, 200);
  if (authorField == kept) return;
  authorField = kept;
  notify();
}
void AiAssistantDialogState::setReleaseDate(const QString& value) {
  const QString kept = bounded(value, 40);
  if (dateField == kept) return;
  dateField = kept;
  notify();
}
// The proposal is not recomputed here; the new traits take effect when recommendSourceCategories
// or classifyStep next reads them.
void AiAssistantDialogState::setTraits(const QString& value) {
  const QString kept = bounded(value, 500);
  if (traitsField == kept) return;
  traitsField = kept;
  notify();
}

void AiAssistantDialogState::setSelfPurchased(bool on) {
  // Unticking keeps the address; it is neither previewed nor imported until ticked again.
  if (bought == on || busy()) return;
  bought = on;
  notify();
}

// The purchase tick stays on, so importDraft refuses the draft until another proof is uploaded or
// the tick is removed.
void AiAssistantDialogState::removeProof() {
  if (busy()) return;
  proof.clear();
  notify();
}

// Ticking forces the picture kind and its category. Unticking just clears the flag: kind, category
// label and kindFixed stay as they are.
void AiAssistantDialogState::setAiImages(bool on) {
  if (imagesByAi == on || busy()) return;
  imagesByAi = on;
  if (on) {
    // A fixed kind keeps extractStep and takeMetadata from guessing another one from the sources.
    kindFixed = true;
    workKind = QStringLiteral("pictures");
    // A choice made for another kind would otherwise be imported under the picture label.
    chosenCategories.reset();
    const QString pictures = QStringLiteral("图片 / 图包");
    // The path is proposed if the loaded category tree contains it. Otherwise the label is empty
    // and proposedCategories returns nothing.
    proposalLabel = availablePaths().contains(pictures) ? pictures : QString();
  }
  notify();
}

void AiAssistantDialogState::chooseKind(const QString& id) {
  if (busy() || !guidance) return;
  kindFixed = true;
  // This must come before the recommendation, which returns at once while a chosen set exists and
  // would leave the previous kind's label in place.
  chosenCategories.reset();
  workKind = id;
  recommendSourceCategories();
  notify();
}

void AiAssistantDialogState::chooseKindAt(int index) {
  if (!guidance) return;
  const Json profiles = api::rows(guidance->profiles());
  // An index outside the list, such as the -1 from kindIndex, is ignored and keeps the present
  // kind.
  if (index < 0 || index >= int(profiles.size())) return;
  chooseKind(textOf(profiles[size_t(index)], "id"));
}

// Categories -----------------------------------------------------------------------------------

void AiAssistantDialogState::recommendSourceCategories() {
  // A choice by hand or from the AI check is not overwritten by a later guess. setAiImages and
  // chooseKind reset it when the kind changes.
  if (chosenCategories || !guidance || !state) return;
  const QList<qint64> ids =
      category_suggestion::sourceCategorySuggestion(*guidance, state->categories(), workKind, traitsField);
  proposalLabel = category_suggestion::categorySelectionLabel(state->categories(), ids);
  // Finding categories ticks the import box, but finding none does not untick it; importDraft then
  // stops and asks for the categories to be confirmed.
  if (!ids.isEmpty()) takeCategories = true;
  // One id is reported as a main category that can still be narrowed, none as too little material,
  // and two or more as a finished recommendation.
  proposalNote = ids.size() == 1 ? QStringLiteral("已推荐大类；具体资源版本尚未确认，可继续选择子分类")
                 : ids.isEmpty() ? QStringLiteral("资料不足时可手动选择官网分类")
                                 : QStringLiteral("已根据来源推荐分类，可修改");
  notify();
}

QVariantList AiAssistantDialogState::pickerSelection() const {
  QVariantList out;
  for (qint64 id : sorted(proposedCategories())) out.append(id);
  return out;
}

// Ids that are zero, negative or not numeric are dropped and duplicates merge, so the list 3, 0, 3
// becomes {3}. An empty pick is stored as a choice too and hides the rule-based proposal.
void AiAssistantDialogState::takePickedCategories(const QVariant& ids) {
  if (!current() || !state) return;
  QSet<qint64> picked;
  for (const QVariant& id : ids.toList())
    if (id.toLongLong() > 0) picked.insert(id.toLongLong());
  chosenCategories = picked;
  if (!picked.isEmpty()) takeCategories = true;
  proposalNote = QStringLiteral("已手动确认，导入时一并勾选");
  proposalLabel = category_suggestion::categorySelectionLabel(state->categories(), sorted(picked));
  notify();
}

void AiAssistantDialogState::setUseCategories(bool on) {
  if (busy()) return;
  // Ticking with nothing to import starts the classification instead; classifyStep sets the flag
  // itself once it has a result.
  if (on && proposedCategories().isEmpty()) {
    notify();  // the box stays unticked while the classification runs
    startAutoClassify();
    return;
  }
  takeCategories = on;
  notify();
}

QCoro::Task<> AiAssistantDialogState::autoClassify() {
  // The lambda is no coroutine: it starts classifyStep and returns its task, so nothing in it has
  // to survive a suspension.
  std::function<QCoro::Task<>()> body = [this] { return classifyStep(); };
  co_await action(std::move(body));
}

// Runs inside action, which numbers the run and turns exceptions into a status text. It gathers
// sources, category tree and rules, asks the chosen service, and stores the checked answer as the
// chosen categories.
QCoro::Task<> AiAssistantDialogState::classifyStep() {
  QPointer<AiAssistantDialogState> self(this);
  const Step step = self->begin();
  // The extraction joins this run, because begin reads the run number without raising it. With no
  // links the sources stay empty and the pasted material alone is classified.
  if (self->sources.empty()) {
    co_await self->extractStep(false);
    if (!self || !self->stepCurrent(step)) co_return;
  }
  if (self->state->categories().empty()) {
    co_await self->state->loadCategories();
    if (!self || !self->stepCurrent(step)) co_return;
  }
  // The rules are used from a local copy. When load has not delivered them yet they are fetched
  // for this run, and the guidance member stays unset.
  std::optional<SubmissionGuidance> rules = self->guidance;
  if (!rules) {
    SubmissionGuidance loaded = co_await SubmissionGuidance::load();
    if (!self || !self->stepCurrent(step)) co_return;
    rules = std::move(loaded);
  }

  // Pasted material joins a copy as one more source without an address, so the source list on
  // screen does not change.
  Json materials = self->sources;
  if (!spaces::trimmed(self->materialField).isEmpty())
    materials.push_back(Json{{"url", ""}, {"text", self->materialField.toStdString()}});
  // The kind stays local until the answer has passed its checks; a failed request does not change
  // workKind at this point.
  const QString kind = self->kindFixed ? self->workKind : rules->guess(materials);
  QString title = self->titleField;
  if (title.isEmpty() && !self->sources.empty()) title = textOf(self->sources[0], "title");
  const QString traits = self->traitsField;
  // Request, answer check and label all use this one copy of the tree, even if the app's
  // categories are reloaded during the wait.
  const Json tree = self->state->categories();
  const Json request =
      category_suggestion::categoryCheckRequest(*rules, tree, kind, materials, title, traits);

  const bool custom = self->settings.custom;
  // Non-ASCII text is written raw, so a common Chinese character takes three bytes and 12000 bytes
  // hold fewer than 4000 of them. Invalid UTF-8 is replaced instead of making the dump throw.
  const auto bytes = qsizetype(request.dump(-1, ' ', false, Json::error_handler_t::replace).size());
  if (bytes > (custom ? customClassifyBytes : builtinClassifyBytes))
    throw ApiFailure(413, QStringLiteral("本次分类资料过长，请使用自定义AI或手动选择分类"));
  co_await self->save(true);
  if (!self || !self->stepCurrent(step) || !step.transport) co_return;

  Json reply;
  if (custom) {
    // The settings fields can be edited while a request runs, so key, model and address are taken
    // from one copy.
    const AiSettings use = self->settings;
    if (spaces::trimmed(use.key).isEmpty()) throw ApiFailure(400, QStringLiteral("请填写自定义 API Key"));
    AiTransport::JsonOptions options;
    options.body = submission_workbench::chatCompletionRequest(use.model.trimmed(), request, std::nullopt);
    options.token = spaces::trimmed(use.key);
    const Json answer = co_await step.transport->json(QUrl(ai::aiEndpoint(use.address)), std::move(options));
    const Json choices = api::rows(api::member(answer, "choices"));
    if (choices.empty()) throw ApiFailure(502, QStringLiteral("模型没有返回分类结果"));
    reply = api::member(api::member(choices[0], "message"), "content");
  } else {
    co_await self->verify();
    if (!self || !self->stepCurrent(step) || !step.transport) co_return;
    reply = co_await submission_workbench::sendBuiltinTask(*step.transport, self->state->token(), request);
  }
  if (!self || !self->stepCurrent(step)) co_return;
  const WorkbenchReply checked = submission_workbench::parseWorkbench(reply, request);
  const auto [ids, reason] = category_suggestion::parseCategoryCheck(checked.toJson(), request, tree, traits);
  // Nothing suspends from here on, so kind, ids, label and note change together. A reply that
  // fails the checks above throws first and leaves them alone.
  self->workKind = kind;
  // Stored like a choice by hand, which protects the result from later rule-based recommendations.
  self->chosenCategories = QSet<qint64>(ids.begin(), ids.end());
  self->proposalLabel = category_suggestion::categorySelectionLabel(tree, ids);
  self->takeCategories = true;
  self->proposalNote = reason;
  self->setStatus(QStringLiteral("分类已选：") + self->proposalLabel +
                  QStringLiteral("；导入草稿时会一并勾选"));
}

// Work facts -----------------------------------------------------------------------------------

QStringList AiAssistantDialogState::factLines() const {
  QStringList lines;
  for (const Json& fact : api::rows(metadata))
    lines.append(textOf(fact, "label") + QStringLiteral("：") + textOf(fact, "value"));
  return lines;
}

// Supplies the opening values for the metadata tool. Without sources it sets a status and returns
// an empty map; an empty title field falls back to the first source's title.
QVariantMap AiAssistantDialogState::metadataOpening() {
  if (sources.empty()) {
    setStatus(QStringLiteral("请先提取作品来源"));
    return {};
  }
  QString title = titleField;
  if (title.isEmpty()) title = textOf(sources[0], "title");
  return QVariantMap{{"title", title},
                     {"body", draft ? draft->body() : QString()},
                     {"tool", QStringLiteral("metadata")},
                     {"sources", state_values::toVariant(sources)}};
}

void AiAssistantDialogState::takeMetadata(const QVariant& facts) {
  if (!current()) return;
  if (!kindFixed && guidance) {
    workKind = guidance->guess(sources);
    recommendSourceCategories();
  }
  metadata = api::rows(ui_values::fromVariant(facts));
  // The first matching fact fills an empty field; typed values are never replaced.
  for (const Json& fact : metadata) {
    const QString label = textOf(fact, "label");
    const QString value = textOf(fact, "value");
    // With an empty author field, the facts 社团=A and then 作者=B give A, since the field is filled
    // when B is reached. An empty value leaves it open for the next match.
    if ((label == u"作者" || label == u"社团" || label == u"开发商") && authorField.isEmpty())
      authorField = bounded(value, 200);
    else if (label == u"发行日期" && dateField.isEmpty())
      dateField = bounded(value, 40);
  }
  setStatus(QStringLiteral("已确认 ") + QString::number(metadata.size()) +
            QStringLiteral(" 项作品资料；生成后可随正文导入"));
}

// Purchase proof -------------------------------------------------------------------------------

void AiAssistantDialogState::imageChosen(const QUrl& file) {
  // Answers the request opened through said.pickImage. An empty URL yields an empty string, a
  // local file its plain path, and another scheme the full URL text.
  imageAnswer.answer(file.isEmpty() ? QString() : file.isLocalFile() ? file.toLocalFile() : file.toString());
}

// Works outside action with its own flag. The two exclude each other, since this returns while a
// step runs and action returns while an upload runs; cancel does not stop an upload.
QCoro::Task<> AiAssistantDialogState::uploadProof() {
  if (!current() || isRunning || isUploading || !bought) co_return;
  QPointer<AiAssistantDialogState> self(this);
  // Set before the first suspension, so a second click returns at the check above.
  isUploading = true;
  setStatus(QStringLiteral("选择自购证明图片，仅上传官网图床"));
  try {
    const std::optional<QByteArray> jpeg = co_await said.pickJpeg();
    if (self && jpeg && self->current()) {
      self->setStatus(QStringLiteral("正在上传官网图床…"));
      const Json answer =
          co_await self->state->site().upload(QStringLiteral("upload/image"), QStringLiteral("image"), *jpeg);
      if (self && self->current()) {
        const Json& data = api::member(answer, "data");
        QString address;
        // The first field that is not null wins, in the order data.url, data.link, url, link. An
        // empty string counts as found and is then refused by the https check.
        for (const Json* value : {&api::member(data, "url"), &api::member(data, "link"),
                                  &api::member(answer, "url"), &api::member(answer, "link")})
          if (!value->is_null()) {
            address = api::text(*value);
            break;
          }
        // The double slash has to be tested first, because such an address also starts with a
        // single slash and would get the site origin put in front of it.
        if (address.startsWith(QStringLiteral("//")))
          address.prepend(QStringLiteral("https:"));
        else if (address.startsWith(u'/'))
          address.prepend(deployment::current().siteOrigin);
        if (!address.startsWith(QStringLiteral("https://")) || !api::safeExternal(address))
          throw ApiFailure(400, QStringLiteral("官网没有返回有效的图片地址，请重新上传"));
        self->proof = address;
        self->setStatus(QStringLiteral("自购证明已上传官网图床，导入时会放在下载模块之前"));
      }
    }
  } catch (const ApiFailure& failure) {
    if (self && self->current()) self->setStatus(failure.message());
  } catch (...) {
    if (self && self->current()) self->setStatus(QStringLiteral("证明上传失败，请重试"));
  }
  // Tests closed rather than current: after an account switch the flag must still drop, or the
  // dialog would stay blocked.
  if (!self || self->closed) co_return;
  self->isUploading = false;
  self->notify();
}

// The draft's title and the rule check -----------------------------------------------------------

void AiAssistantDialogState::applyTitleFormat() {
  if (busy() || !draft) return;
  // The name comes from the draft and not from the edited title, so applying the format twice does
  // not wrap an already formatted title.
  const QString name = assistant::defaultTitle(draft);
  titleField =
      guidance ? guidance->title(workKind, name, imagesByAi, traitsField, authorField, dateField) : name;
  notify();
}

// Checks the preview body, with the purchase proof in place when one applies, so the report covers
// the text the user sees. It is empty until rules, draft and app state are all there.
QString AiAssistantDialogState::guideReport() const {
  if (!guidance || !draft || !state) return {};
  return guidance->report(guidance->check(previewBody(), workKind, sorted(proposedCategories()), titleField,
                                          state->categories(), imagesByAi));
}
