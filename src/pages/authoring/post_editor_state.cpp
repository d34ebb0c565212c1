#include "pages/authoring/post_editor_state.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSaveFile>
#include <QUrl>

#include "base/code_points.h"
#include "core/account/uploaded_url.h"
#include "core/authoring/post_fingerprint.h"
#include "core/authoring/post_payload.h"
#include "core/authoring/printable_export.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/media/worker.h"
#include "core/net/api.h"
#include "core/net/site_api.h"
#include "core/reader/html_cleanup.h"
#include "core/reader/reader_document.h"
#include "core/templates/pending_submits.h"
#include "core/templates/template_store.h"
#include "pages/authoring/editor_guidance.h"
#include "pages/authoring/visual_body_view.h"
#include "ui/shared.h"

namespace post_editor {

QVariantList statusChoices(const std::optional<Json>& user) {
  bool publishes = false;
  if (user)
    for (const Json& permission : api::rows(api::member(*user, "permissions")))
      if (api::text(api::member(permission, "name")) == QLatin1String("publish_posts")) publishes = true;
  // The choices are named as actions; a post's other status is named by its site label.
  QVariantList choices{QVariantMap{{"key", "draft"}, {"label", QStringLiteral("云端草稿")}},
                       QVariantMap{{"key", "pending"}, {"label", QStringLiteral("提交审核")}}};
  if (publishes)
    choices << QVariantMap{{"key", "publish"}, {"label", QStringLiteral("发布")}}
            << QVariantMap{{"key", "future"}, {"label", QStringLiteral("定时发布")}};
  return choices;
}

QString guidanceNote(const std::optional<QStringList>& issues) {
  if (!issues) return QStringLiteral("\n规则检查暂不可用，请手动核对官网须知。");
  if (issues->isEmpty()) return {};
  QString note =
      QStringLiteral("\n\n规范待核对 ") + QString::number(issues->size()) + QStringLiteral(" 项：");
  for (const QString& issue : issues->mid(0, 4)) note += QStringLiteral("\n• ") + issue;
  return note;
}

QString imageMarkup(const QString& url) {
  return QStringLiteral("<img src=\"") + reader::fullEscape(url) + QStringLiteral("\" alt=\"图片\">");
}

}  // namespace post_editor

namespace {

const QString conflictText =
    QStringLiteral("网站内容已在别处变更。请保留本机草稿，重新载入官网最新版本后再编辑。");
const QString keptLocally = QStringLiteral("内容已保存在本机。若提交超时，请先核实管理列表，避免重复提交。");

Json postInfoParameters(qint64 id) {
  Json params = Json::object();
  params["id"] = id;
  params["include"] = "user,categories:simple,tags";
  params["exclude_view"] = 1;
  return params;
}

// The last save of an editor that closes: not waited for, but a failure is never silent. It is
// recorded and shown in the window the page left.
QCoro::Task<> saveAtClose(QPointer<AppState> app, QString key, Json record, qint64 owner,
                          shared::Feedback said) {
  try {
    co_await app->saveDraft(key, std::move(record), owner);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    zone::record(error, QStringLiteral("draft"));
    said.show(QStringLiteral("本机草稿未能保存：") + api::failureText(error));
  }
}

// A post that came from a dynamic-template task marks the task submitted. The post is on the
// site already: when the template database cannot record it, the post id is kept in the settings
// for the templates page to record on its next start (so a second hand-off edits this post instead
// of creating another), and the text returned tells the user; empty when the task was marked.
QCoro::Task<QString> settleTemplateTask(QPointer<AppState> app, qint64 uid, QString taskId, qint64 postId,
                                        Json record, QString status) {
  std::exception_ptr failed;
  try {
    auto recording =
        dynamic_templates::recordSubmit(uid, app->supportDirectory(), taskId, postId, record, status);
    co_await std::move(recording);
    co_return QString();
  } catch (...) {
    failed = std::current_exception();
  }
  zone::record(failed, QStringLiteral("dynamic-templates"));
  if (app) {
    PendingSubmits pending(app->preferences());
    pending.keep(uid, {taskId, postId, std::move(record), status});
    try {
      auto saving = pending.save();
      co_await std::move(saving);
    } catch (...) {
      // Kept in memory: the templates page of this session still records it.
      zone::record(std::current_exception(), QStringLiteral("dynamic-templates"));
    }
  }
  co_return QStringLiteral("投稿已同步到网站（#") + QString::number(postId) +
      QStringLiteral("），但动态模板任务未能标记为已提交：") + api::failureText(failed) +
      QStringLiteral("。投稿编号已记在本机，下次打开动态模板时会补记，不会重复创建投稿。");
}

}  // namespace

PostEditorState::PostEditorState(QObject* parent)
    : QObject(parent), visual(std::make_unique<SourceMirror>()) {
  autosave.setSingleShot(true);
  autosave.setInterval(post_editor::autosaveMs);
  connect(&autosave, &QTimer::timeout, this, [this] { runDetached(saveLocal()); });
  previewPause.setSingleShot(true);
  previewPause.setInterval(post_editor::previewPauseMs);
  connect(&previewPause, &QTimer::timeout, this, &PostEditorState::buildPreview);
  installPickers();
}

PostEditorState::~PostEditorState() { closeSave(); }

void PostEditorState::closeSave() {
  autosave.stop();
  if (!isDirty || wasSubmitted || savedAtClose || !state) return;
  savedAtClose = true;
  shared::Feedback said = feedback;
  said.context = windowRoot;
  zone::detach(saveAtClose(state, draftKey(), snapshot(), owner, said));
}

qint64 PostEditorState::bareBytes() const {
  // The body is measured as the file writes it, apart and again only where it changed.
  DraftRecord bare = fields;
  bare.content.clear();
  return draft_room::jsonBytes(bare.toJson(current.id(), owner, QDateTime::currentDateTime()));
}

void PostEditorState::checkRoom(bool exact) {
  if (!state || wasSubmitted) return;
  // A unit of the body takes at most six bytes of the file (a control character, escaped): a draft
  // whose body could not outgrow the room measured last fits, whatever it holds, and a keystroke
  // measures neither the draft nor the file again. The save measures both.
  const qint64 bare = bareBytes();
  if (!exact && !noRoom && measuredRoom && bare + 6 * fields.content.size() <= *measuredRoom) return;
  const DraftRoom& room = state->draftRoom(draftKey(), owner);
  measuredRoom = room.room;
  ++roomCount;
  const qint64 needed = bare - 2 + bodyBytes.of(fields.content);
  const bool was = noRoom;
  noRoom = needed > room.room;
  if (noRoom) {
    const QString note = QStringLiteral("本机草稿未能保存：") + draft_room::shortText(room, needed);
    // The note follows the draft's size; another message stays until the room runs out.
    if (!was || notice == roomNote) notice = note;
    roomNote = note;
  } else if (was) {
    if (notice == roomNote) notice.clear();
    roomNote.clear();
  }
}

void PostEditorState::installPickers() {
  feedback.pickImage = [this]() {
    Q_EMIT imagePickRequested();
    return imageAnswer.ask();
  };
  feedback.pickSavePath = [this]() {
    Q_EMIT savePathRequested(QString::fromUtf8(editor_export::suggestedFileName));
    return saveAnswer.ask();
  };
}

void PostEditorState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  start();
  Q_EMIT changed();
}

void PostEditorState::setRoute(const DeskRoute& value) {
  current = value;
  routeGiven = true;
  start();
  Q_EMIT changed();
}

void PostEditorState::setContext(QQuickItem* item) {
  if (feedback.context == item) return;
  if (feedback.context) disconnect(feedback.context, nullptr, this, nullptr);
  feedback.context = item;
  // The shell takes a page off the window at once and deletes it later: the page has closed when
  // it leaves the window, and what it holds is saved then, before the next page reads the drafts.
  if (item) {
    windowRoot = item->window() ? item->window()->contentItem() : nullptr;
    connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
      if (window) windowRoot = window->contentItem();
      if (!window) closeSave();
    });
  }
  Q_EMIT changed();
}

void PostEditorState::setBodyView(std::unique_ptr<BodyView> view) {
  const BodyEdit at = captureEdit();
  visual = view ? std::move(view) : std::make_unique<SourceMirror>();
  visual->setShown(!fields.htmlMode);
  syncing = true;
  visual->load(at.text, at.start, at.end);
  syncing = false;
  visual->onChanged = [this] { visualChanged(); };
  // What the page shows of the body (the status line's count) now comes from this view.
  Q_EMIT changed();
}

void PostEditorState::attachSurface(VisualEditorSurface* surface) {
  setBodyView(surface ? std::make_unique<SurfaceBodyView>(surface, !fields.htmlMode) : nullptr);
  // What the surface refuses (an edit past the body's limit) is said where the page speaks.
  if (surface)
    connect(surface, &VisualEditorSurface::message, this, &PostEditorState::showMessage,
            Qt::UniqueConnection);
}

void PostEditorState::start() {
  // The editor opens once, for the first account it is given.
  if (started || !state || !routeGiven) return;
  started = true;
  owner = state->uid();
  runDetached(load());
}

void PostEditorState::runDetached(QCoro::Task<> task) { feedback.launch(std::move(task)); }

QString PostEditorState::draftKey() const { return draft_record::draftKey(current.id(), current.search()); }

QCoro::Task<> PostEditorState::load() {
  QPointer<PostEditorState> self(this);
  QPointer<AppState> app(state);
  const qint64 id = current.id();
  const qint64 uid = owner;
  const Json stored = app->drafts();
  Json record = api::object(api::member(stored, draftKey().toStdString().c_str()));
  try {
    if (record.empty() && id > 0) {
      auto reading = app->get(QStringLiteral("post/info"), postInfoParameters(id));
      const Json answer = co_await std::move(reading);
      if (!self) co_return;
      const Json data = api::object(api::member(answer, "data"));
      if (api::number(api::member(data, "user_id")) != uid)
        throw ApiFailure(403, QStringLiteral("只能编辑自己的投稿"));
      record = draft_record::fromSitePost(data);
    }
    // Nothing read for one account is filled in after a switch to another.
    if (!self || !app || app->uid() != uid) co_return;
    fields = DraftRecord::read(record);
  } catch (...) {
    if (!self) co_return;
    isLoading = false;
    notice = api::failureText(std::current_exception());
    Q_EMIT changed();
    co_return;
  }
  visual->setShown(!fields.htmlMode);
  syncing = true;
  visual->load(fields.content, fields.content.size(), fields.content.size());
  syncing = false;
  visual->onChanged = [this] { visualChanged(); };
  history = std::make_unique<EditorHistory>(captureSnapshot());
  // Only now do edits count: filling the fields never marks the editor dirty.
  listening = true;
  isLoading = false;
  // The preview of a long body is built after the page is on screen, as after a pause in typing.
  if (previewing) previewPause.start();
  // So is the room the settings file has for the draft, and the draft's own size (a pass over
  // the whole file and one over the body, then followed where they change): not at the first key.
  QTimer::singleShot(post_editor::previewPauseMs, this, [this] {
    const bool was = noRoom;
    checkRoom(true);
    if (noRoom != was) Q_EMIT changed();
  });
  Q_EMIT changed();
}

void PostEditorState::markChanged() {
  isDirty = true;
  savedAtClose = false;
  autosave.start();
  if (previewing && previewOf != fields.content) previewPause.start();
  checkRoom(false);
  Q_EMIT changed();
}

void PostEditorState::buildPreview() {
  previewPause.stop();
  const QString body = previewing ? fields.content : QString();
  if (body == previewOf && (previewing || preview.isEmpty())) return;
  previewOf = body;
  ++previewCount;
  const quint64 ticket = ++previewTicket;
  if (!previewing) {
    preview.clear();
    Q_EMIT previewChanged();
    return;
  }
  zone::detach(previewInBackground(ticket, body));
}

QCoro::Task<> PostEditorState::previewInBackground(quint64 ticket, QString body) {
  QPointer<PostEditorState> self(this);
  // A long body's reading form takes a while: it is made on a worker, and a newer body's wins.
  auto work = [body] {
    return ReaderDocument::parse(html_cleanup::removeEmptyEditingMarkup(body), true).html();
  };
  auto task = media_worker::run(std::move(work));
  QString html = co_await std::move(task);
  if (!self || ticket != self->previewTicket) co_return;
  self->preview = std::move(html);
  Q_EMIT self->previewChanged();
}

void PostEditorState::setTitle(const QString& value) {
  const QString kept = code_points::truncate(value, post_editor::maxTitle);
  if (fields.title == kept) {
    // A field holding more than the limit shows the kept title again.
    if (kept != value) Q_EMIT changed();
    return;
  }
  fields.title = kept;
  listening ? markChanged() : Q_EMIT changed();
}

void PostEditorState::setThumb(const QString& value) {
  if (fields.thumb == value) return;
  fields.thumb = value;
  listening ? markChanged() : Q_EMIT changed();
}

void PostEditorState::setTagText(const QString& value) {
  if (fields.tagText == value) return;
  fields.tagText = value;
  listening ? markChanged() : Q_EMIT changed();
}

void PostEditorState::setSchedule(const QString& value) {
  if (fields.schedule == value) return;
  fields.schedule = value;
  listening ? markChanged() : Q_EMIT changed();
}

void PostEditorState::setStatus(const QString& value) {
  const QString status = draft_record::targetStatus(value);
  if (fields.status == status) return;
  fields.status = status;
  markChanged();
}

QString PostEditorState::statusLabel() const { return authoring::statusLabel(fields.status); }

QVariantList PostEditorState::statusChoices() const {
  QVariantList choices = post_editor::statusChoices(state ? state->user() : std::nullopt);
  // The post's own status stays selectable even where the account may not choose it.
  for (const QVariant& choice : choices)
    if (choice.toMap().value("key").toString() == fields.status) return choices;
  choices << QVariantMap{{"key", fields.status}, {"label", statusLabel()}};
  return choices;
}

QVariantList PostEditorState::categoryList() const {
  QVariantList ids;
  for (qint64 id : fields.categoryIds) ids << id;
  return ids;
}

QCoro::Task<> PostEditorState::selectCategories() {
  if (isBusy || !state) co_return;
  QPointer<PostEditorState> self(this);
  if (state->categories().empty()) {
    auto loading = state->loadCategories();
    co_await std::move(loading);
    if (!self) co_return;
  }
  if (state && state->uid() == owner) Q_EMIT categoriesRequested(categoryList());
}

void PostEditorState::categoriesChosen(const QVariantList& ids) {
  if (!state || state->uid() != owner) return;
  QList<qint64> chosen;
  for (const QVariant& id : ids) chosen << id.toLongLong();
  replaceCategories(chosen);
}

void PostEditorState::replaceCategories(const QList<qint64>& ids) {
  fields.categoryIds.clear();
  for (qint64 id : ids)
    if (!fields.categoryIds.contains(id)) fields.categoryIds.append(id);
  markChanged();
}

void PostEditorState::takeGuide(const QString& kind, bool aiImages, Json sourceMaterials) {
  if (!kind.isEmpty()) fields.guideKind = kind;
  fields.guideAiImages = aiImages;
  fields.sourceMaterials = api::rows(sourceMaterials);
  markChanged();
}

void PostEditorState::setHtmlMode(bool on) {
  if (fields.htmlMode == on) return;
  // Both views take the same body and the same source range before the switch.
  const BodyEdit at = captureEdit();
  syncing = true;
  visual->setShown(!on);
  visual->load(at.text, at.start, at.end);
  selectionStart = at.start;
  selectionEnd = at.end;
  syncing = false;
  fields.htmlMode = on;
  markChanged();
  Q_EMIT selectionRequested(int(at.start), int(at.end));
}

void PostEditorState::setFocusMode(bool on) {
  if (focusing == on) return;
  focusing = on;
  Q_EMIT changed();
}

void PostEditorState::setLivePreview(bool on) {
  if (previewing == on) return;
  previewing = on;
  previewOf.clear();
  buildPreview();
  Q_EMIT changed();
}

void PostEditorState::setFontSize(double size) {
  const double clamped = std::clamp(size, DraftRecord::minFontSize, DraftRecord::maxFontSize);
  if (fields.fontSize == clamped) return;
  fields.fontSize = clamped;
  markChanged();
}

void PostEditorState::zoom(int step) {
  // A step at the end of the range still counts as a change: the draft is saved again.
  fields.fontSize = std::clamp(fields.fontSize + step, DraftRecord::minFontSize, DraftRecord::maxFontSize);
  markChanged();
}

bool PostEditorState::loadFailed() const {
  return !isLoading && !notice.isEmpty() && fields.content.isEmpty() && current.id() != 0 && !listening;
}

QString PostEditorState::bodyHtml() const { return html_cleanup::removeEmptyEditingMarkup(fields.content); }

Json PostEditorState::snapshot() const {
  return fields.toJson(current.id(), owner, QDateTime::currentDateTime());
}

void PostEditorState::setSelection(int start, int end) {
  selectionStart = start;
  selectionEnd = end;
}

void PostEditorState::showSelection(qsizetype start, qsizetype end) {
  selectionStart = start;
  selectionEnd = end;
  Q_EMIT selectionRequested(int(start), int(end));
}

void PostEditorState::setContent(const QString& value) {
  if (syncing || fields.content == value) return;
  if (!listening) {
    fields.content = value;
    Q_EMIT changed();
    return;
  }
  sourceChanged(value);
}

void PostEditorState::takeSource(FieldText* field) {
  if (field && fields.htmlMode) setContent(field->text());
}

void PostEditorState::showSource(FieldText* field) {
  if (field && !field->holds(fields.content)) field->show(fields.content);
}

void PostEditorState::sourceChanged(const QString& text) {
  if (text.size() > post_editor::maxBody) {
    // The last accepted body comes back; the view shows it with the caret at the start.
    syncing = true;
    fields.content = visual->source();
    selectionStart = selectionEnd = 0;
    Q_EMIT changed();
    Q_EMIT selectionRequested(0, 0);
    syncing = false;
    showMessage(QStringLiteral("正文请控制在100万字符以内，已保留修改前的内容"));
    return;
  }
  const QString before = fields.content;
  fields.content = text;
  // Both views hold the same body: the source view's edits go into the other one.
  if (visual->source() != text) {
    syncing = true;
    visual->load(text, selectionStart, selectionEnd);
    syncing = false;
  }
  recordTyping();
  if (before != text)
    markChanged();
  else
    Q_EMIT changed();
}

void PostEditorState::recordTyping() {
  if (history) history->record(captureSnapshot(), true);
}

void PostEditorState::visualChanged() {
  if (syncing || isBusy || !listening) return;
  const QString text = visual->source();
  if (text == fields.content) return;
  syncing = true;
  fields.content = text;
  const auto [start, end] = visual->sourceSelection();
  if (start >= 0 && end >= 0) {
    selectionStart = start;
    selectionEnd = end;
    Q_EMIT selectionRequested(int(start), int(end));
  }
  syncing = false;
  recordTyping();
  markChanged();
}

BodyEdit PostEditorState::captureEdit() const {
  BodyEdit edit{fields.content, selectionStart, selectionEnd};
  const auto [start, end] =
      fields.htmlMode ? std::pair<qsizetype, qsizetype>{-1, -1} : visual->sourceSelection();
  if (start >= 0 && end >= 0) {
    edit.start = start;
    edit.end = end;
  } else if (edit.start < 0 || edit.end < 0) {
    edit.start = edit.end = edit.text.size();
  }
  if (edit.start > edit.end) std::swap(edit.start, edit.end);
  edit.start = std::clamp<qsizetype>(edit.start, 0, edit.text.size());
  edit.end = std::clamp<qsizetype>(edit.end, 0, edit.text.size());
  return edit;
}

EditorSnapshot PostEditorState::captureSnapshot() const {
  const BodyEdit edit = captureEdit();
  return {edit.text, edit.start, edit.end, true};
}

void PostEditorState::applySnapshot(const EditorSnapshot& snapshot) {
  const EditorSnapshot html = snapshot.asHtml();
  applyEdit(BodyEdit{html.text, html.a(), html.b()});
}

void PostEditorState::applyEdit(const BodyEdit& edit) {
  if (isBusy) return;
  if (edit.text.size() > post_editor::maxBody) {
    showMessage(QStringLiteral("正文请控制在100万字符以内"));
    return;
  }
  // Undo comes back to exactly what is on screen, selection included.
  if (history) {
    history->current = captureSnapshot();
    history->record({edit.text, edit.start, edit.end, true});
  }
  renderEdit(edit);
}

void PostEditorState::undoEdit(bool redo) {
  if (isBusy || !history) return;
  history->current = captureSnapshot();
  const std::optional<EditorSnapshot> step = redo ? history->redo() : history->undo();
  if (step)
    renderEdit({step->text, step->a(), step->b()});
  else
    Q_EMIT changed();
}

void PostEditorState::renderEdit(const BodyEdit& edit) {
  const qsizetype start = std::clamp<qsizetype>(std::min(edit.start, edit.end), 0, edit.text.size());
  const qsizetype end = std::clamp<qsizetype>(std::max(edit.start, edit.end), 0, edit.text.size());
  syncing = true;
  fields.content = edit.text;
  selectionStart = start;
  selectionEnd = end;
  visual->load(edit.text, start, end);
  // One notice of the change (the source view shows the body on it, every binding of the page
  // reads it again), then the selection in the body the view holds now.
  markChanged();
  Q_EMIT selectionRequested(int(start), int(end));
  syncing = false;
  Q_EMIT focusRequested();
}

void PostEditorState::showMessage(const QString& text) { feedback.show(text); }

QCoro::Task<> PostEditorState::saveLocal() {
  if (!state || wasSubmitted || !isDirty) co_return;
  // This save writes everything typed so far: the pause's own save would write it again (an edit
  // made while this one is written starts it anew).
  autosave.stop();
  // A draft the file has no room for is not written: the note above the form says so already.
  checkRoom(true);
  if (noRoom) {
    Q_EMIT changed();
    co_return;
  }
  QPointer<PostEditorState> self(this);
  QPointer<AppState> app(state);
  try {
    auto saving = app->saveDraft(draftKey(), snapshot(), owner);
    co_await std::move(saving);
  } catch (...) {
    if (!self) co_return;
    notice = QStringLiteral("本机草稿未能保存：") + api::failureText(std::current_exception());
    Q_EMIT changed();
    co_return;
  }
  if (self) Q_EMIT self->draftSaved();
}

QCoro::Task<> PostEditorState::submit() {
  if (isBusy) co_return;
  if (fields.title.trimmed().isEmpty() || fields.content.trimmed().isEmpty()) {
    showMessage(QStringLiteral("请填写标题与正文"));
    co_return;
  }
  if (!authoring::coverAccepted(fields.thumb)) {
    showMessage(QStringLiteral("封面需为有效HTTPS图片地址"));
    co_return;
  }
  if (fields.status == QLatin1String("future") &&
      !authoring::scheduleAccepted(fields.schedule, QDateTime::currentDateTimeUtc())) {
    showMessage(QStringLiteral("定时时间需晚于现在，使用上海时间 YYYY-MM-DD HH:mm:ss"));
    co_return;
  }
  QPointer<PostEditorState> self(this);
  QPointer<AppState> app(state);
  if (!app) co_return;
  const qint64 id = current.id();
  auto checking = editor_guidance::findings(fields, bodyHtml(), app->categories());
  const std::optional<QStringList> findings = co_await std::move(checking);
  if (!self || !app) co_return;
  const QString note = post_editor::guidanceNote(findings);
  QStringList lines = {fields.title.trimmed(), QStringLiteral("状态：") + statusLabel()};
  if (fields.status == QLatin1String("future")) lines << QStringLiteral("上海时间：") + fields.schedule;
  lines << QStringLiteral("内容将同步到 ") + deployment::current().siteHost() + QStringLiteral("。");
  auto asking =
      feedback.ask(id != 0 ? QStringLiteral("保存网站上的投稿？") : QStringLiteral("提交这篇投稿？"),
                   lines.join(QLatin1Char('\n')) + note, QStringLiteral("确认提交"));
  const bool go = co_await std::move(asking);
  if (!go || !self) co_return;

  isBusy = true;
  Q_EMIT changed();
  // What is sent is on disk first.
  co_await saveLocal();
  if (!self) co_return;
  const qint64 uid = owner;
  const QString key = draftKey();
  const QString version = fields.version;
  const QString baseline = fields.baseline;
  const QString oldStatus = fields.oldStatus;
  const QString target = fields.status;
  const Json payload = authoring::postPayload(fields, bodyHtml(), id);
  const QString taskId = api::text(api::member(fields.carried, "dynamic_task_id"));
  Json submittedRecord = snapshot();
  submittedRecord["content"] = bodyHtml().toStdString();
  const shared::Feedback said = feedback;
  QString unmarked;  // why the template task could not be marked, when it could not
  try {
    if (!app || app->uid() != uid) throw ApiFailure(409, QStringLiteral("账号已切换"));
    if (id > 0) {
      auto reading = app->get(QStringLiteral("post/info"), postInfoParameters(id));
      const Json answer = co_await std::move(reading);
      const Json fresh = api::object(api::member(answer, "data"));
      if (api::number(api::member(fresh, "user_id")) != uid)
        throw ApiFailure(403, QStringLiteral("只能修改自己的投稿"));
      if (version.isEmpty() || baseline.isEmpty() || api::text(api::member(fresh, "updated_at")) != version ||
          authoring::postFingerprint(fresh) != baseline)
        throw ApiFailure(409, conflictText);
      if (!app) throw ApiFailure(409, QStringLiteral("账号已切换"));
      Json lock = Json::object();
      lock["id"] = id;
      auto locking = app->post(QStringLiteral("post/editLock/refresh"), lock);
      co_await std::move(locking);
    }
    if (!app || app->uid() != uid) throw ApiFailure(409, QStringLiteral("账号已切换"));
    auto sending = app->post(authoring::endpoint(id, oldStatus), payload);
    const Json answer = co_await std::move(sending);
    if (!taskId.isEmpty() && app) {
      const qint64 postId = id >= 1 ? id : api::number(api::member(api::member(answer, "data"), "id"));
      auto settling = settleTemplateTask(app, uid, taskId, postId, submittedRecord, target);
      unmarked = co_await std::move(settling);
    }
    if (self) {
      self->wasSubmitted = true;
      self->isDirty = false;
      self->autosave.stop();
    }
    try {
      if (app) {
        auto removing = app->saveDraft(key, std::nullopt, uid);
        co_await std::move(removing);
      }
    } catch (...) {
    }
    if (self) {
      self->isBusy = false;
      Q_EMIT self->changed();
      said.show(unmarked.isEmpty() ? QStringLiteral("投稿已同步到网站") : unmarked);
      const QString listed = oldStatus == QLatin1String("rejected") ? QStringLiteral("pending") : target;
      if (self->feedback.context)
        shared::openRoute(self->feedback.context, DeskRoute(QStringLiteral("manage"),
                                                            QStringLiteral("投稿与管理"), QString(), listed));
    }
    co_return;
  } catch (...) {
    const QString text = api::failureText(std::current_exception());
    if (self) self->notice = text + QLatin1Char('\n') + keptLocally;
  }
  if (self) {
    self->isBusy = false;
    Q_EMIT self->changed();
  }
}

QCoro::Task<std::optional<QString>> PostEditorState::uploadedImage() {
  std::optional<QString> url;
  QPointer<AppState> app(state);
  const qint64 uid = owner;
  const shared::Feedback said = feedback;
  auto running = said.run([&url, app, uid, said]() -> QCoro::Task<> {
    auto picking = said.pickJpeg();
    const std::optional<QByteArray> jpeg = co_await std::move(picking);
    if (!jpeg || !app || app->uid() != uid) co_return;
    auto sending = app->site().upload(QStringLiteral("upload/image"), QStringLiteral("image"), *jpeg);
    const Json answer = co_await std::move(sending);
    if (!app || app->uid() != uid) co_return;
    const QString address = account::uploadedUrl(answer, deployment::current().siteOrigin);
    if (!address.startsWith(QLatin1String("https:")) || !api::safeExternal(address))
      throw ApiFailure(400, QStringLiteral("上传结果未包含有效图片地址"));
    url = address;
  });
  co_await std::move(running);
  co_return url;
}

QCoro::Task<> PostEditorState::upload(bool cover) {
  if (isBusy) co_return;
  QPointer<PostEditorState> self(this);
  const BodyEdit before = captureEdit();
  isBusy = true;
  Q_EMIT changed();
  auto uploading = uploadedImage();
  const std::optional<QString> url = co_await std::move(uploading);
  if (!self) co_return;
  isBusy = false;
  Q_EMIT changed();
  if (!url || !state || state->uid() != owner) co_return;
  if (cover) {
    setThumb(*url);
    co_return;
  }
  // The picture goes where the caret was, unless the body moved on meanwhile.
  const BodyEdit at = fields.content == before.text ? before : captureEdit();
  const QString markup = post_editor::imageMarkup(*url);
  BodyEdit edit;
  edit.text = at.text.left(at.start) + markup + at.text.mid(at.end);
  edit.start = edit.end = at.start + markup.size();
  applyEdit(edit);
}

QCoro::Task<std::optional<QString>> PostEditorState::uploadForDialog() {
  if (isBusy) co_return std::nullopt;
  QPointer<PostEditorState> self(this);
  isBusy = true;
  Q_EMIT changed();
  auto uploading = uploadedImage();
  const std::optional<QString> url = co_await std::move(uploading);
  if (!self) co_return std::nullopt;
  isBusy = false;
  Q_EMIT changed();
  if (!state || state->uid() != owner) co_return std::nullopt;
  co_return url;
}

QCoro::Task<> PostEditorState::exportPost(bool openAfter) {
  QPointer<PostEditorState> self(this);
  const shared::Feedback said = feedback;
  auto running = said.run([self, said, openAfter]() -> QCoro::Task<> {
    auto choosing = said.pickSavePath();
    QString path = co_await std::move(choosing);
    if (path.isEmpty() || !self) co_return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".html");
    // The save panel does not ask before it replaces a file.
    if (QFileInfo::exists(path)) {
      auto asking =
          said.ask(QStringLiteral("替换已有的文件？"),
                   QStringLiteral("“%1”已经存在，替换后它原来的内容会丢失。").arg(QFileInfo(path).fileName()),
                   QStringLiteral("替换"));
      const bool replace = co_await std::move(asking);
      if (!replace || !self) co_return;
    }
    const QByteArray page = editor_export::printablePost(self->fields.title, self->fields.content).toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
      throw ApiFailure(400, QStringLiteral("文件未能保存：") + file.errorString());
    if (openAfter && !said.open(path))
      throw ApiFailure(400, QStringLiteral("文件已保存，但系统浏览器未能打开；请从保存位置手动打开"));
    if (self) said.show(QStringLiteral("文章已导出"));
  });
  co_await std::move(running);
}

void PostEditorState::imageChosen(const QUrl& file) {
  imageAnswer.answer(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

void PostEditorState::savePathChosen(const QUrl& file) {
  saveAnswer.answer(file.isLocalFile() ? file.toLocalFile() : file.toString());
}
