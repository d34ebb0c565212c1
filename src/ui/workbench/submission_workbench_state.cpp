/*
 * Runs the submission assistant's tools over a copy of the post and collects what they propose.
 * The editor's values come in through setters, and open ties the object to one account.
 * Asynchronous tools pass through perform, which admits one step at a time and turns exceptions
 * into errorLine, and steps recheck current() after waiting. Results gather in proposed,
 * noteLines, facts, ticked and found, and showResults publishes them. The post itself is not
 * changed here: applyResult emits the accepted change for the receiver to use.
 */
#include "ui/workbench/submission_workbench_state.h"

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/ai/ai_settings.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/reader/reader_document.h"
#include "core/state/app_state_values.h"
#include "core/state/secure_vault.h"
#include "core/submission/submission_guidance.h"
#include "core/submission/work_document.h"
#include "core/submission/workbench_commands.h"
#include "core/submission/workbench_downloads.h"
#include "core/submission/workbench_exchange.h"
#include "core/submission/workbench_habits.h"
#include "core/submission/workbench_sources.h"
#include "ui/shared_actions.h"
#include "ui/ui_values.h"
#include "ui/workbench/workbench_tools.h"

namespace {

// Shown for exceptions that are neither ApiFailure nor FormatError and so bring no message of
// their own here.
const QString failedText = QStringLiteral("处理失败或网络超时，原稿已保留，请重试");

// Decides both whether the instruction field is offered and whether runAiStep insists on it being
// filled.
bool editsWithInstruction(const QString& task) {
  return task == u"command" || task == u"selection" || task == u"review";
}

QStringList sourceUrls(const Json& materials) {
  QStringList urls;
  for (const Json& material : api::rows(materials)) urls.append(api::text(api::member(material, "url")));
  return urls;
}

}  // namespace

SubmissionWorkbenchState::SubmissionWorkbenchState(QObject* parent)
    : QObject(parent), resultRows(new WorkbenchResultsModel(this)), aiTransport(new AiTransport(this)) {}

SubmissionWorkbenchState::~SubmissionWorkbenchState() { close(); }

void SubmissionWorkbenchState::notify() { Q_EMIT changed(); }

// Inputs ---------------------------------------------------------------------------------------

void SubmissionWorkbenchState::setAppState(AppState* value) {
  if (state == value) return;
  // Cuts the old state's signals to this object, so an account no longer in use cannot trigger
  // updates here.
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  // A login, logout or account switch disables what is on screen at once.
  if (state) connect(state, &AppState::changed, this, &SubmissionWorkbenchState::changed);
  notify();
}

void SubmissionWorkbenchState::setContext(QQuickItem* item) {
  if (view == item) return;
  view = item;
  notify();
}

void SubmissionWorkbenchState::setTitle(const QString& value) {
  postTitle = value;
  notify();
}
void SubmissionWorkbenchState::setBody(const QString& value) {
  postBody = value;
  notify();
}
void SubmissionWorkbenchState::setGuideKind(const QString& value) {
  // An empty kind is stored as "other", so guidance.check does not receive an empty one.
  kind = value.isEmpty() ? QStringLiteral("other") : value;
  notify();
}
void SubmissionWorkbenchState::setThumb(const QString& value) {
  cover = value;
  notify();
}
QVariantList SubmissionWorkbenchState::sourceList() const {
  return state_values::toVariant(sources).toList();
}
void SubmissionWorkbenchState::setSourceList(const QVariantList& value) {
  setSources(ui_values::fromVariant(value));
}
void SubmissionWorkbenchState::setSources(Json materials) {
  // Anything but an array becomes an empty one, so code that counts, appends to or walks the
  // sources can rely on the type.
  sources = materials.is_array() ? std::move(materials) : Json::array();
  notify();
}
QVariantList SubmissionWorkbenchState::categoryList() const {
  QVariantList out;
  for (qint64 id : selectedCategories) out.append(id);
  return out;
}
void SubmissionWorkbenchState::setCategoryList(const QVariantList& value) {
  selectedCategories.clear();
  for (const QVariant& id : value) selectedCategories.append(id.toLongLong());
  notify();
}
void SubmissionWorkbenchState::setPostId(qint64 value) {
  editedPost = value;
  notify();
}
void SubmissionWorkbenchState::setEmbedded(bool value) {
  inside = value;
  notify();
}
void SubmissionWorkbenchState::setSnapshot(std::optional<EditorSnapshot> value) {
  snapshot = std::move(value);
  notify();
}
void SubmissionWorkbenchState::setSnapshotText(const QString& text, int start, int end, bool html) {
  setSnapshot(EditorSnapshot{text, start, end, html});
}

// Takes ownership of the replacement, which may be null. The old transport is closed at once but
// deleted later through the event loop, not under a caller still on the stack.
void SubmissionWorkbenchState::setTransport(AiTransport* replacement) {
  if (aiTransport) {
    aiTransport->close();
    aiTransport->deleteLater();
  }
  aiTransport = replacement;
  if (aiTransport) aiTransport->setParent(this);
}

// Fields ---------------------------------------------------------------------------------------

void SubmissionWorkbenchState::setInstruction(const QString& value) {
  // An unchanged value is not announced, which keeps a bound input field from echoing its own
  // edit.
  if (instructionField == value) return;
  instructionField = value;
  notify();
}
void SubmissionWorkbenchState::setExtraSource(const QString& value) {
  if (pastedSource == value) return;
  pastedSource = value;
  notify();
}
void SubmissionWorkbenchState::setShareText(const QString& value) {
  if (shareField == value) return;
  shareField = value;
  notify();
}
void SubmissionWorkbenchState::setDuplicateQuery(const QString& value) {
  if (queryField == value) return;
  queryField = value;
  notify();
}
void SubmissionWorkbenchState::setCustom(bool value) {
  // Locked while a step runs, because runAiStep reads the choice after it may already have waited
  // for the guidance.
  if (running || useCustom == value) return;
  useCustom = value;
  notify();
}
void SubmissionWorkbenchState::setAiAddress(const QString& value) {
  if (address == value) return;
  address = value;
  notify();
}
void SubmissionWorkbenchState::setAiKey(const QString& value) {
  if (key == value) return;
  key = value;
  notify();
}
void SubmissionWorkbenchState::setAiModel(const QString& value) {
  if (model == value) return;
  model = value;
  notify();
}
void SubmissionWorkbenchState::setFont(int value) {
  if (running) return;
  // Sizes outside the range are pulled to its ends: 10 becomes 13 and 30 becomes 24.
  fontSize = std::clamp(value, 13, 24);
  notify();
}
// Rounds to one decimal before clamping: 1.76 becomes 1.8, and 2.6 becomes 2.4.
void SubmissionWorkbenchState::setLineHeight(double value) {
  if (running) return;
  // The slider moves in tenths.
  lineSpacing = std::clamp(std::round(value * 10) / 10, 1.4, 2.4);
  notify();
}
void SubmissionWorkbenchState::setCompact(bool value) {
  if (running) return;
  compactSpacing = value;
  notify();
}

// Derived values -------------------------------------------------------------------------------

QVariantList SubmissionWorkbenchState::tools() const { return workbench_tools::rows(); }
QString SubmissionWorkbenchState::taskLabel() const { return workbench_tools::find(tool).label; }
QString SubmissionWorkbenchState::taskSubtitle() const { return workbench_tools::find(tool).subtitle; }
QString SubmissionWorkbenchState::taskIcon() const { return workbench_tools::find(tool).icon; }

// True between open and close while the same account session lasts. The generation is compared as
// well as the uid, so a changed generation ends it even for the same user. Steps test this after
// waiting, before they write results.
bool SubmissionWorkbenchState::current() const {
  return opened && !closed && state && state->uid() == owner && state->generation() == accountGeneration;
}

bool SubmissionWorkbenchState::showsResults() const {
  return !noteLines.isEmpty() || !proposed.isEmpty() || !facts.empty() || !found.empty();
}

// There must be something to hand back: a proposed text or at least one ticked fact. Notes and
// duplicate candidates alone do not count.
bool SubmissionWorkbenchState::canApply() const {
  return !running && current() && (!proposed.isEmpty() || !ticked.isEmpty());
}

bool SubmissionWorkbenchState::aiTool() const { return submission_workbench::aiTask(tool); }
bool SubmissionWorkbenchState::takesInstruction() const { return editsWithInstruction(tool); }
bool SubmissionWorkbenchState::takesSources() const {
  return tool == u"metadata" || tool == u"proofread" || tool == u"preflight" || tool == u"review";
}
QString SubmissionWorkbenchState::instructionLabel() const {
  return tool == u"review" ? QStringLiteral("审核意见") : QStringLiteral("修改要求");
}
QString SubmissionWorkbenchState::instructionHint() const {
  return tool == u"review" ? QStringLiteral("粘贴需要处理的退稿意见")
                           : QStringLiteral("例如：修正错别字；把介绍图片放到正文后；清理空段落");
}
QString SubmissionWorkbenchState::sourcesTitle() const {
  return QStringLiteral("来源资料 · 已带入 ") + QString::number(sources.size()) + QStringLiteral(" 个来源");
}
QString SubmissionWorkbenchState::selectionNotice() const {
  if (tool != u"selection") return {};
  // Equal ends mean a bare cursor, which target() refuses as well.
  if (!snapshot || snapshot->a() == snapshot->b())
    return QStringLiteral("尚未选择文字。请返回正文选中需要处理的内容，再打开 AI 投稿助手。");
  return QStringLiteral("已选 ") + QString::number(snapshot->b() - snapshot->a()) +
         QStringLiteral(" 个源码字符，仅修改选区。");
}
QString SubmissionWorkbenchState::serviceTitle() const {
  return useCustom ? QStringLiteral("自定义 AI · 点击配置") : QStringLiteral("内置 AI · 共用每日额度");
}
QString SubmissionWorkbenchState::aiButtonLabel() const {
  return QStringLiteral("使用") + (useCustom ? QStringLiteral("自定义") : QStringLiteral("内置")) +
         QStringLiteral(" AI ") +
         (tool == u"preflight" || tool == u"proofread" ? QStringLiteral("检查") : QStringLiteral("处理"));
}
QString SubmissionWorkbenchState::backLabel() const {
  return inside ? QStringLiteral("返回资料与翻译") : QStringLiteral("返回编辑");
}

// Joins the sources brought along with the pasted text, so AI requests and local metadata
// extraction work from the same material.
Json SubmissionWorkbenchState::actualSources() const {
  return submission_workbench::requestSources(sources, pastedSource);
}

// The text a tool works on: the whole body, or for "selection" the slice between the snapshot's
// ends, so 3 and 7 give four characters from position 3. With nothing selected it throws, and
// perform shows the message.
QString SubmissionWorkbenchState::target() const {
  if (tool != u"selection") return postBody;
  if (!snapshot || snapshot->a() == snapshot->b())
    throw ApiFailure(400, QStringLiteral("请先在正文中选中文字，再打开“局部处理”"));
  return snapshot->text.mid(snapshot->a(), snapshot->b() - snapshot->a());
}

void SubmissionWorkbenchState::showResults() {
  if (shownBody.isEmpty() && !postBody.isEmpty()) shownBody = ReaderDocument::parse(postBody, true).html();
  // An empty proposal clears the preview, so a result from an earlier tool does not linger.
  shownResult = proposed.isEmpty() ? QString() : ReaderDocument::parse(proposed, true).html();
  resultRows->show(noteLines, facts, ticked, found, deployment::current().siteOrigin);
  notify();
}

// Opening --------------------------------------------------------------------------------------

void SubmissionWorkbenchState::open(const QString& startTool) {
  // Works once per object. Without a state it returns before marking itself opened, so a later
  // call can still succeed.
  if (opened || !state) return;
  opened = true;
  // The account is pinned before notify and loadConfig, because both lead to code that compares
  // against it through current().
  owner = state->uid();
  accountGeneration = state->generation();
  // An unknown tool name falls back to "command".
  tool = workbench_tools::known(startTool) ? startTool : QStringLiteral("command");
  const SubmissionHabits habits = SubmissionHabits::fromJson(state->submissionHabits());
  fontSize = habits.font;
  lineSpacing = habits.lineHeight;
  compactSpacing = habits.compact;
  // Prefilled with one query per line, the layout duplicatesStep splits again. The user may edit
  // it first.
  queryField = submission_workbench::duplicateQueries(postTitle, sourceUrls(sources)).join(u'\n');
  notify();
  zone::detach(loadConfig());
}

// Runs outside perform, so reading the stored settings does not block the tools. A failed read
// still sets settingsRead, so the view can tell that the attempt has ended, and asks for the
// values again.
QCoro::Task<> SubmissionWorkbenchState::loadConfig() {
  QPointer<SubmissionWorkbenchState> self(this);
  const qint64 uid = owner;
  try {
    const std::optional<QString> stored = co_await SecureVault().read(SecureVaultKeys::ai(uid));
    // The read may finish after the dialog closed or the account changed; one user's key must not
    // land in another's fields.
    if (!self || !self->current()) co_return;
    const AiSettings settings = ai_settings::decode(stored);
    self->useCustom = settings.custom;
    self->address = settings.address;
    self->key = settings.key;
    self->model = settings.model;
    self->settingsRead = true;
    self->notify();
  } catch (...) {
    if (!self || !self->current()) co_return;
    self->settingsRead = true;
    self->errorLine = QStringLiteral("无法读取 AI 配置，请重新填写");
    self->notify();
  }
}

// The step runner -------------------------------------------------------------------------------

QCoro::Task<> SubmissionWorkbenchState::perform(std::function<QCoro::Task<>()> step) {
  // The gate for asynchronous tools: a second step is dropped, not queued, while one runs, since
  // steps write to the same result fields. The step is a by-value parameter, so its closure lives
  // in this coroutine's frame until the awaited work ends.
  if (!current() || running) co_return;
  QPointer<SubmissionWorkbenchState> self(this);
  running = true;
  errorLine.clear();
  notify();
  // Kept in a local, because the object may be gone by the time the step throws; members are
  // touched again after the self check.
  QString failure;
  try {
    co_await step();
  } catch (const ApiFailure& refused) {
    failure = refused.message();
  } catch (const FormatError& refused) {
    failure = refused.message();
  } catch (...) {
    failure = failedText;
  }
  if (!self) co_return;
  // A failure from a closed dialog or an earlier account is not shown, yet running is cleared
  // either way.
  if (!failure.isEmpty() && self->current()) self->errorLine = failure;
  self->running = false;
  self->notify();
}

// Switches the tool and throws away the previous tool's results. It is refused during a step,
// which would otherwise write its outcome under the new tool.
void SubmissionWorkbenchState::reset(const QString& key) {
  if (running || !workbench_tools::known(key)) return;
  tool = key;
  gridOpen = false;
  errorLine.clear();
  proposed.clear();
  noteLines.clear();
  facts = Json::array();
  ticked.clear();
  found = Json::array();
  showResults();
}

void SubmissionWorkbenchState::toggleTools() {
  gridOpen = !gridOpen;
  notify();
}

void SubmissionWorkbenchState::toggleFact(int index) {
  if (running || index < 0 || index >= int(facts.size())) return;
  if (ticked.contains(index))
    ticked.removeAll(index);
  else
    ticked.append(index);
  // Keeps the ticks in the order of the facts whatever the order of clicks: ticking 2 and then 0
  // gives 0, 2.
  std::sort(ticked.begin(), ticked.end());
  showResults();
}

void SubmissionWorkbenchState::applyResult() {
  if (!current() || running) return;
  // A refused change leaves handedBack as it was, because the exception comes before the
  // assignment, and nothing is emitted.
  try {
    handedBack = submission_workbench::workbenchChange(postBody, proposed, facts, ticked);
  } catch (const ApiFailure& refused) {
    errorLine = refused.message();
    notify();
    return;
  }
  Q_EMIT applied(QVariantMap{{"organizedHtml", handedBack->organizedHtml},
                             {"metadata", state_values::toVariant(handedBack->metadata)}});
}

// May be called repeatedly; the destructor calls it too. Once closed is set, current() is false,
// so a step still waiting stops at its next check instead of publishing.
void SubmissionWorkbenchState::close() {
  if (closed) return;
  closed = true;
  if (aiTransport) aiTransport->close();
  notify();
}

QCoro::Task<bool> SubmissionWorkbenchState::question(QString title, QString text, QString action) {
  // A replacement set in ask answers instead of the dialog; otherwise the shared dialog opens over
  // the view.
  if (ask) co_return co_await ask(std::move(title), std::move(text), std::move(action));
  co_return co_await shared::confirm(view, std::move(title), std::move(text), std::move(action));
}

// Local tools ----------------------------------------------------------------------------------

void SubmissionWorkbenchState::previewHabits() {
  // Needs no waiting and so does not go through perform, which is why it repeats the same guard
  // and handles ApiFailure itself.
  if (!current() || running) return;
  Json habits = Json::object();
  // Uses the values on the sliders, saved or not, so a layout can be tried before it is kept.
  habits["font"] = fontSize;
  habits["lineHeight"] = lineSpacing;
  habits["compact"] = compactSpacing;
  try {
    // Lands in proposed as a suggestion; postBody stays as it is until the change is applied.
    proposed = submission_workbench::applySubmissionHabits(postBody, habits);
  } catch (const ApiFailure& refused) {
    errorLine = refused.message();
    notify();
    return;
  }
  errorLine.clear();
  noteLines = {QStringLiteral("仅调整段落字号、行高和间距。")};
  showResults();
}

QCoro::Task<> SubmissionWorkbenchState::saveHabits() {
  std::function<QCoro::Task<>()> step = [this]() -> QCoro::Task<> {
    // The step guards itself, since perform's own check runs after the step has finished touching
    // members.
    QPointer<SubmissionWorkbenchState> self(this);
    co_await self->state->setSubmissionHabits(
        SubmissionHabits{self->fontSize, self->lineSpacing, self->compactSpacing}.toJson());
    // If the dialog closed meanwhile, the confirmation note is skipped; the call that stores the
    // habits has already completed.
    if (!self || !self->current()) co_return;
    self->noteLines = {
        QStringLiteral("已保存本机投稿习惯。新导入的 AI 正文会采用这些排版；既有正文需手动应用。")};
    self->showResults();
  };
  co_await perform(std::move(step));
}

QCoro::Task<> SubmissionWorkbenchState::restoreHabits() {
  std::function<QCoro::Task<>()> step = [this]() -> QCoro::Task<> {
    QPointer<SubmissionWorkbenchState> self(this);
    // Stores an empty object in place of the values; the next opening reads it through
    // SubmissionHabits::fromJson.
    co_await self->state->setSubmissionHabits(Json::object());
    if (!self || !self->current()) co_return;
    self->noteLines = {QStringLiteral("已恢复默认投稿习惯。")};
    self->showResults();
  };
  co_await perform(std::move(step));
}

// Nothing here waits, but going through perform gives it the same one-at-a-time rule and error
// display as the others.
QCoro::Task<> SubmissionWorkbenchState::makeDownloads() {
  std::function<QCoro::Task<>()> step = [this]() -> QCoro::Task<> {
    const submission_workbench::DownloadCards cards =
        submission_workbench::downloadCards(postBody, postTitle, shareField);
    proposed = cards.html;
    noteLines = cards.notes;
    showResults();
    // With no co_await in the body, this is what makes the lambda a coroutine.
    co_return;
  };
  co_await perform(std::move(step));
}

QCoro::Task<> SubmissionWorkbenchState::findDuplicates() {
  std::function<QCoro::Task<>()> step = [this] { return duplicatesStep(); };
  co_await perform(std::move(step));
}

QCoro::Task<> SubmissionWorkbenchState::duplicatesStep() {
  // Searches the site once per query and merges the answers into one candidate list. Input limits
  // are checked before the first request, and the outcome is written after the last one, so a
  // failed or abandoned search leaves earlier candidates in place.
  QPointer<SubmissionWorkbenchState> self(this);
  // Runs of line breaks count as one, so "A\r\n\r\nB" splits into A and B.
  static const Regex lineBreaks(QStringLiteral("[\\r\\n]+"), QStringLiteral("g"));
  QStringList lines;
  for (const QString& line : lineBreaks.replace(queryField, u"\n").split(u'\n'))
    if (const QString trimmed = spaces::trimmed(line); !trimmed.isEmpty()) lines.append(trimmed);
  if (lines.isEmpty()) throw ApiFailure(400, QStringLiteral("请在上方填写作品名称或 RJ 号"));
  if (lines.size() > 4) throw ApiFailure(400, QStringLiteral("每次最多检索 4 个关键词，请每行填写一个"));
  QStringList queries;
  // One line can yield several queries, and repeated ones are merged. The limit is therefore
  // checked again below: three lines giving two distinct queries each make six and are refused.
  for (const QString& line : lines)
    for (const QString& query : submission_workbench::duplicateQueries(line, {}))
      if (!queries.contains(query)) queries.append(query);
  if (queries.size() > 4)
    throw ApiFailure(400, QStringLiteral("作品编号与名称合计最多检索 4 项，请减少关键词"));

  // The hash has no order of its own, so the sequence of first appearance is kept beside it.
  QList<qint64> order;
  QHash<qint64, Json> posts;
  // Taken before the first wait, so the same post is left out of each answer even if the property
  // changes.
  const qint64 editing = editedPost;
  for (const QString& query : queries) {
    Json params = Json::object();
    params["search"] = query.toStdString();
    params["page"] = 1;
    params["per_page"] = 12;
    params["simple"] = 1;
    params["include"] = "user,categories:simple";
    const Json answer = co_await self->state->get(QStringLiteral("post/search"), std::move(params));
    if (!self || !self->current()) co_return;
    for (const Json& post : api::rows(api::member(answer, "data"))) {
      const qint64 id = api::number(api::member(post, "id"));
      // Skips rows without a usable id and the post being edited, which would otherwise be
      // reported as its own duplicate.
      if (id <= 0 || id == editing) continue;
      Json copy = post;
      copy["_query"] = query.toStdString();
      // A post found by two queries is listed once, at its first position, but carries the later
      // query: post 7 found by A and then B has "_query" B.
      if (!posts.contains(id)) order.append(id);
      posts.insert(id, std::move(copy));
    }
  }
  self->found = Json::array();
  for (qint64 id : order) self->found.push_back(posts.value(id));
  self->noteLines = {QStringLiteral("检索：") + queries.join(u"、"),
                     self->found.empty()
                         ? QStringLiteral("当前搜索结果中未找到疑似重复；这不代表官网一定没有相同作品。")
                         : QStringLiteral("找到 ") + QString::number(self->found.size()) +
                               QStringLiteral(" 条候选，请核对版本、编号与内容后决定是否投稿。")};
  self->showResults();
}

// Gathers the site guidance's issues, then the extra local checks, then a closing reminder. An
// empty list means that the dialog or account ended during the load, so callers must test
// current() themselves before using it.
QCoro::Task<QStringList> SubmissionWorkbenchState::guidanceNotes() {
  QPointer<SubmissionWorkbenchState> self(this);
  const SubmissionGuidance guidance = co_await SubmissionGuidance::load();
  if (!self || !self->current()) co_return QStringList();
  QStringList notes;
  const QList<GuideIssue> issues = guidance.check(self->postBody, self->kind, self->selectedCategories,
                                                  self->postTitle, self->state->categories());
  for (const GuideIssue& issue : issues) notes.append(issue.message);
  notes += submission_workbench::extraPreflight(self->postTitle, self->postBody, self->cover,
                                                sourceUrls(self->sources));
  // Refers to the guidance check alone; notes from extraPreflight may stand beside it.
  if (issues.isEmpty()) notes.append(QStringLiteral("官网格式基础检查未发现缺项。"));
  notes.append(QStringLiteral("检查结果仅作辅助，资源可用性、权利和官网最新规则仍需人工确认。"));
  co_return notes;
}

QCoro::Task<> SubmissionWorkbenchState::localCheck() {
  std::function<QCoro::Task<>()> step = [this]() -> QCoro::Task<> {
    QPointer<SubmissionWorkbenchState> self(this);
    const QStringList notes = co_await self->guidanceNotes();
    // guidanceNotes returns normally even when the object is gone, hence the second check.
    if (!self || !self->current()) co_return;
    self->noteLines = notes;
    self->showResults();
  };
  co_await perform(std::move(step));
}

QCoro::Task<> SubmissionWorkbenchState::localMetadata() {
  std::function<QCoro::Task<>()> step = [this]() -> QCoro::Task<> {
    const Json items = submission_workbench::structuredSourceFields(actualSources());
    // Thrown before facts is touched, so a fruitless extraction leaves the earlier results
    // standing.
    if (items.empty())
      throw ApiFailure(422, QStringLiteral("未找到带明确字段名的资料，可使用 AI 整理或粘贴作品资料表"));
    facts = items;
    ticked.clear();
    // Extracted facts start out ticked, so three items give 0, 1, 2, and the user unticks what
    // does not fit.
    for (int i = 0; i < int(items.size()); ++i) ticked.append(i);
    noteLines = {QStringLiteral("已提取带明确标签的作品资料，请核对原文依据。")};
    showResults();
    co_return;
  };
  co_await perform(std::move(step));
}

void SubmissionWorkbenchState::proofreadChecks() {
  if (!current() || running) return;
  Json checked = sources;
  // The pasted text joins a copy as one more source, leaving the list that came from the editor
  // unchanged.
  if (!spaces::blank(pastedSource)) checked.push_back(Json::object({{"text", pastedSource.toStdString()}}));
  noteLines = submission_workbench::translationChecks(checked, postBody);
  showResults();
}

// The AI tools ---------------------------------------------------------------------------------

QCoro::Task<> SubmissionWorkbenchState::runAi() {
  std::function<QCoro::Task<>()> step = [this] { return runAiStep(); };
  co_await perform(std::move(step));
}

QCoro::Task<> SubmissionWorkbenchState::runAiStep() {
  // Validates the input, tries a local answer, builds the request, sends it to the custom endpoint
  // or the built-in service, and turns the reply into a proposal, facts and notes. Refusals are
  // thrown for perform to show. Result fields are written after the last wait, so a failed or
  // abandoned request leaves the previous results as they were.
  QPointer<SubmissionWorkbenchState> self(this);
  // The tool stays the same for the whole step, as reset is refused while running.
  const QString task = tool;
  if (!submission_workbench::aiTask(task)) co_return;
  if (editsWithInstruction(task) && spaces::blank(instructionField))
    throw ApiFailure(400, QStringLiteral("请填写修改要求或审核意见"));
  const Json requestSources = actualSources();
  if (task == u"metadata" && requestSources.empty())
    throw ApiFailure(400, QStringLiteral("请先提取来源或粘贴作品资料"));
  if (task == u"proofread" && requestSources.empty())
    throw ApiFailure(400, QStringLiteral("请提供原文资料，才能进行翻译质量复核"));

  if (task == u"command") {
    // An instruction that the local commands can carry out ends the step here, without a request
    // or a consent question. No value means that it goes on to the AI.
    if (std::optional<QString> local =
            submission_workbench::localSubmissionCommand(postBody, instructionField)) {
      proposed = *local;
      noteLines = {QStringLiteral("已在本机生成排版修改，不调用 AI；确认后应用。")};
      showResults();
      co_return;
    }
  }

  QStringList firstNotes;
  if (task == u"preflight") {
    // Loaded before the request is built, so a guidance failure stops the step before anything is
    // sent.
    firstNotes = co_await self->guidanceNotes();
    if (!self || !self->current()) co_return;
  }

  // The same document supplies the segments and later applies the edits, so the reply is matched
  // to the text that was sent.
  WorkDocument document(self->target());
  const Json segments = document.segments();
  // "metadata" may run on an empty body because its material is the sources, which were checked
  // above.
  if (task != u"metadata" && segments.empty())
    throw ApiFailure(400, QStringLiteral("当前没有可以处理的正文文字"));
  const Json request = submission_workbench::taskRequest(task, self->postTitle, self->instructionField,
                                                         segments, requestSources);
  // Read once, so the size check and the branch that sends the request agree on the route.
  const bool viaEndpoint = self->useCustom;
  // Comes before the settings are saved and before consent is asked, so an oversized request has
  // neither effect.
  submission_workbench::checkRequestSize(request, viaEndpoint);

  Json raw;
  if (viaEndpoint) {
    const QUrl endpoint(ai::aiEndpoint(self->address));
    // Checked ahead of the save, so blank values do not replace stored ones.
    if (spaces::blank(self->model) || spaces::blank(self->key))
      throw ApiFailure(400, QStringLiteral("请填写自定义模型与 API Key"));
    const AiSettings settings{true, spaces::trimmed(self->address), spaces::trimmed(self->key),
                              spaces::trimmed(self->model)};
    // Saved under the owner's id before sending, so the entries are kept even if the request then
    // fails.
    co_await ai_settings::save(self->owner, settings);
    if (!self || !self->current()) co_return;
    raw = co_await submission_workbench::sendCustomTask(*self->aiTransport, endpoint, settings.key,
                                                        settings.model, request);
  } else {
    // An account not yet verified has to agree first. Declining ends the step quietly, with no
    // error line.
    if (!self->state->verified()) {
      const bool agreed = co_await self->question(
          QStringLiteral("认证并使用内置 AI？"),
          QStringLiteral(
              "当前登录会话将交给岚帆服务向官网核验，不保存会话。所选正文与来源文字将交给 Cloudflare AI "
              "处理。每次工具调用与翻译共用每日额度，开始处理即计次。"),
          QStringLiteral("认证并继续"));
      if (!agreed || !self || !self->current()) co_return;
      co_await self->state->enableIdentity();
    }
    if (!self || !self->current()) co_return;
    try {
      raw = co_await submission_workbench::sendBuiltinTask(*self->aiTransport, self->state->token(), request);
    } catch (const ApiFailure& refused) {
      // The service no longer knows this identity: consent and verification are asked again.
      if (refused.code() == 401 && self && self->current()) {
        self->state->expireIdentity();
        zone::detach(SecureVault().remove(SecureVaultKeys::chat(self->owner)));
      }
      // Passed on for a 401 as well, so perform shows the message. The request is not repeated;
      // the user has to start it again.
      throw;
    }
  }
  // A reply that arrives after closing or an account switch is dropped before it reaches the
  // result fields.
  if (!self || !self->current()) co_return;

  const WorkbenchReply reply = submission_workbench::parseWorkbench(raw, request);
  QString changed;
  // Without edits the string stays empty, which the rest of the class reads as no proposed text.
  if (!reply.edits.empty()) changed = document.apply(reply.edits, task == u"layout");
  // The edited part goes back between the untouched ends: with "abcdef", ends 2 and 4 and the edit
  // "XY", the proposal is "abXYef".
  if (task == u"selection" && !changed.isEmpty())
    changed = postBody.left(snapshot->a()) + changed + postBody.mid(snapshot->b());

  // Local findings come first and the AI's notes after them.
  QStringList notes = firstNotes;
  if (task == u"proofread") {
    Json checked = sources;
    if (!spaces::blank(pastedSource)) checked.push_back(Json::object({{"text", pastedSource.toStdString()}}));
    notes += submission_workbench::translationChecks(checked, postBody);
  }
  notes += reply.notes;
  // Gives the user an answer when the reply holds nothing at all, instead of an empty result.
  if (reply.edits.empty() && reply.metadata.empty() && reply.notes.isEmpty())
    notes.append(QStringLiteral("未提出修改，原稿保持原样。"));
  proposed = changed;
  facts = reply.metadata;
  ticked.clear();
  // The facts start out ticked, as in localMetadata.
  for (int i = 0; i < int(facts.size()); ++i) ticked.append(i);
  noteLines = notes;
  showResults();
}

// QML entries ----------------------------------------------------------------------------------

void SubmissionWorkbenchState::startAi() { zone::detach(runAi()); }
// QML cannot await a coroutine, so each entry starts one detached. Its outcome reaches the view
// through the properties and the changed signal, with the step's exceptions already caught in
// perform.
void SubmissionWorkbenchState::startSaveHabits() { zone::detach(saveHabits()); }
void SubmissionWorkbenchState::startRestoreHabits() { zone::detach(restoreHabits()); }
void SubmissionWorkbenchState::startDownloads() { zone::detach(makeDownloads()); }
void SubmissionWorkbenchState::startDuplicates() { zone::detach(findDuplicates()); }
void SubmissionWorkbenchState::startLocalCheck() { zone::detach(localCheck()); }
void SubmissionWorkbenchState::startLocalMetadata() { zone::detach(localMetadata()); }
