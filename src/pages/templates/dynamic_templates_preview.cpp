// The preview of the templates page: the completeness and guidance checks, the duplicate search on
// the site, the assembled post, the hand-off to the post editor, and tying a task to a post that is
// already on the site (linking it, loading its latest version).
#include <QUrl>

#include "base/failure.h"
#include "base/regex.h"
#include "core/authoring/post_fingerprint.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/reader/reader_document.h"
#include "core/reader/site_time.h"
#include "core/submission/workbench_sources.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/dynamic_template.h"
#include "core/templates/pending_submits.h"
#include "core/templates/post_assembly.h"
#include "core/templates/template_store.h"
#include "pages/templates/dynamic_templates_page_state.h"

using namespace dynamic_templates;

namespace {

// Only a JSON boolean true counts. A missing field, the number 1 or the text "true" gives false,
// and the type test must come first because get<bool> throws on any other type.
bool exactlyTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// withInclude asks for the author, categories and tags along with the post. Linking a post does
// without them because it reads only user_id from the answer.
Json postInfoParams(qint64 id, bool withInclude) {
  Json params = Json::object();
  params["id"] = id;
  if (withInclude) params["include"] = "user,categories:simple,tags";
  params["exclude_view"] = 1;
  return params;
}

}  // namespace

// The preview step ---------------------------------------------------------------------------------

void DynamicTemplatesPageState::startPreview() { launch(previewDraft()); }

// Missing fields are handled before a step starts: the banner names them, the materials tab opens
// and no request is sent. One rebuild at the end shows both changes.
QCoro::Task<> DynamicTemplatesPageState::previewDraft() {
  if (!taskCopy || isBusy || !current()) co_return;
  const QString missing = missingList();
  if (!missing.isEmpty()) {
    bannerText = QStringLiteral("还需补充：") + missing;
    currentTab = Materials;
    rebuild();
    co_return;
  }
  QPointer<DynamicTemplatesPageState> self(this);
  std::function<QCoro::Task<>()> step = [this] { return previewStep(); };
  co_await perform(std::move(step));
}

// Builds the guidance notes and the duplicate report, stores both in the task and then shows the
// preview tab. Neither a note nor a failed duplicate search stops the preview; only a closed page,
// another user or another task does.
QCoro::Task<> DynamicTemplatesPageState::previewStep() {
  if (!taskCopy) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  // Taken before the first wait and compared after each one, so that an answer arriving after the
  // user has chosen another task is not written into that one.
  const int mine = serial;
  const Json draft = dynamicEditorSnapshot(*taskCopy, ownerUid);
  const QString title = api::text(api::member(draft, "title"));
  QList<qint64> categories;
  // Repeated ids are dropped and the order is kept: 3, 5, 3 becomes 3, 5. The array test also
  // protects the lookup in the const draft, which needs the key to exist.
  for (const Json& id : api::member(draft, "category_ids").is_array() ? draft["category_ids"] : Json::array())
    if (!categories.contains(api::number(id))) categories.append(api::number(id));
  QStringList notes;
  if (guidance) {
    const QString kind = api::text(api::member(api::member(*taskCopy, "template"), "kind"));
    for (const GuideIssue& issue : guidance->check(api::text(api::member(draft, "content")), kind, categories,
                                                   title, state ? state->categories() : Json::array(), false))
      notes.append(issue.message);
  }

  const Json fields = fieldsOf();
  QStringList links;
  const Json& urls = api::member(fields, "source_urls");
  if (urls.is_array())
    for (const Json& link : urls) links.append(api::text(link));
  // At most two queries run for each preview. Joined by a line break they form the key under which
  // the result is remembered.
  const QStringList queries = submission_workbench::duplicateQueries(title, links).mid(0, 2);
  const QString key = queries.join(u'\n');
  const Json& stored = api::member(*taskCopy, "duplicate_query_key");
  // The search is repeated only when the title or links lead to other queries than last time. The
  // null test lets a task without a stored key through even if the new key is empty.
  if (stored.is_null() || api::text(stored) != key) {
    // The post this task is already linked to would turn up in its own search, so it is left out
    // of the duplicates.
    const qint64 linked = api::number(api::member(*taskCopy, "post_id"));
    // The hash has no order of its own, so this list keeps the order of first appearance. If the
    // queries return 12, 7 and then 7, 30, the result is 12, 7, 30, with post 7 as the second
    // answer described it.
    QList<qint64> order;
    QHash<qint64, Json> found;
    bool failed = false;
    try {
      for (const QString& query : queries) {
        Json params = Json::object();
        params["search"] = utf8(query);
        params["page"] = 1;
        params["per_page"] = 8;
        params["simple"] = 1;
        params["include"] = "user,categories:simple";
        const Json answer = co_await self->state->get(QStringLiteral("post/search"), std::move(params));
        if (!self || !self->current() || !self->sameTask(mine)) co_return;
        const Json& data = api::member(answer, "data");
        // An answer without a list counts as no hits for this query, not as a failure of the
        // search.
        if (!data.is_array()) continue;
        for (const Json& post : data) {
          if (!post.is_object()) continue;
          const qint64 id = api::number(api::member(post, "id"));
          if (id < 1 || id == linked) continue;
          if (!found.contains(id)) order.append(id);
          found.insert(id, post);
        }
      }
    } catch (...) {
      // One failed query discards the hits of both. The stored key stays as it was and still
      // differs from the new one, so previewing again with the same title and links repeats the
      // search.
      failed = true;
    }
    // An exception leaves the loop without passing the guard inside it, so the page and task are
    // tested again before anything is written.
    if (!self || !self->current() || !self->sameTask(mine)) co_return;
    if (failed) {
      (*self->taskCopy)["duplicate_note"] = "官网重复检索暂不可用，可重试检查或在提交前手动搜索。";
    } else {
      Json results = Json::array();
      for (qint64 id : order) results.push_back(found[id]);
      (*self->taskCopy)["duplicate_results"] = results;
      (*self->taskCopy)["duplicate_query_key"] = utf8(key);
      (*self->taskCopy)["duplicate_note"] =
          order.isEmpty() ? utf8(QStringLiteral("当前搜索结果未找到疑似重复，仍需人工核对。"))
                          : utf8(QStringLiteral("找到 ") + QString::number(order.size()) +
                                 QStringLiteral(" 项疑似重复，请核对作品版本。"));
    }
  }
  if (!self || !self->current() || !self->sameTask(mine)) co_return;
  // The list is replaced on each run, so a note whose cause has been corrected disappears.
  Json list = Json::array();
  for (const QString& note : notes) list.push_back(utf8(note));
  (*self->taskCopy)["preflight_notes"] = list;
  (*self->taskCopy)["status"] = "ready";
  self->currentTab = Preview;
  self->save();
}

// Builds the view's map from the stored task without any request. Without a task the map is empty.
QVariantMap DynamicTemplatesPageState::preview() const {
  if (!taskCopy) return {};
  QVariantMap view;
  view["duplicateNote"] = api::text(api::member(*taskCopy, "duplicate_note"));
  QVariantList duplicates;
  const Json& results = api::member(*taskCopy, "duplicate_results");
  if (results.is_array())
    for (const Json& entry : results) {
      // The view gets at most four entries, while the note keeps the full count: with six hits it
      // says 6 above four rows. Entries that are not objects do not use up a place.
      if (duplicates.size() == 4) break;
      if (!entry.is_object()) continue;
      duplicates.append(QVariantMap{{"title", api::text(api::member(entry, "title"))},
                                    {"id", api::number(api::member(entry, "id"))}});
    }
  view["duplicates"] = duplicates;
  QVariantList notes;
  const Json& preflight = api::member(*taskCopy, "preflight_notes");
  if (preflight.is_array())
    for (const Json& note : preflight)
      if (note.is_string()) notes.append(QStringLiteral("待核对：") + api::text(note));
  view["notes"] = notes;
  // Worked out anew from the task instead of taken from the last preview, so clearing a required
  // field disables the confirm button at once.
  const QString missing = missingList();
  view["missing"] = missing.isEmpty() ? QString() : QStringLiteral("还需补充：") + missing;
  view["title"] = dynamicTitle(*taskCopy);
  view["html"] = ReaderDocument::parse(dynamicBody(*taskCopy), true).html();
  view["confirmLabel"] = api::number(api::member(*taskCopy, "post_id")) < 1
                             ? QStringLiteral("确认并继续投稿")
                             : QStringLiteral("确认并继续编辑官网投稿");
  view["canConfirm"] = !isBusy && missing.isEmpty();
  return view;
}

// The hand-off ------------------------------------------------------------------------------------

void DynamicTemplatesPageState::startOpenEditor() { launch(openEditor()); }

QCoro::Task<> DynamicTemplatesPageState::openEditor() {
  if (!taskCopy) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  std::function<QCoro::Task<>()> step = [this] { return openEditorStep(); };
  co_await perform(std::move(step));
}

// Local refusals come first, then the comparison with the site, and the editor opens last. Each
// refusal is thrown as an ApiFailure, which ends the step before the hand-off.
QCoro::Task<> DynamicTemplatesPageState::openEditorStep() {
  if (!taskCopy) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  // A submit of this task that the database could not record yet: its post exists, so the task
  // learns it before anything is handed on, or nothing is.
  PendingSubmits pending(state->preferences());
  if (const std::optional<PendingSubmit> kept = pending.find(ownerUid, taskId())) {
    try {
      co_await dynamic_templates::settlePending(*database, pending, ownerUid, kept->taskId);
    } catch (...) {
      // The message carries both the post number and the cause, so the user knows that the post
      // exists although the task does not show it yet.
      throw ApiFailure(409, QStringLiteral("这项任务已提交为官网投稿 #") + QString::number(kept->postId) +
                                QStringLiteral("，但还没能记入任务：") +
                                api::failureText(std::current_exception()));
    }
    if (!self || !self->current() || !self->taskCopy) co_return;
    // The page edits a private copy, which does not follow what was settled in the database.
    // Without this reload the post number read below would be stale and the next save could write
    // the old record back.
    if (std::optional<Json> fresh = self->database->task(kept->taskId)) *self->taskCopy = std::move(*fresh);
    self->reloadMessages();
    self->rebuild();
  }
  // Read after the pending submit is settled, because settling may be what gives the task its post
  // number. A value below 1 means no linked post.
  const qint64 linked = api::number(api::member(*taskCopy, "post_id"));
  if (!api::text(api::member(*taskCopy, "submitted_at")).isEmpty() && linked < 1)
    throw ApiFailure(
        409, QStringLiteral("这项任务已提交成功。请在“资料”关联官网作品链接后继续编辑，避免重复创建投稿"));
  // associateStep sets this flag and loadPublishedStep clears it, so a newly linked post cannot be
  // edited from content that was never loaded from it.
  if (exactlyTrue(api::member(*taskCopy, "needs_latest")) && linked > 0)
    throw ApiFailure(409, QStringLiteral("请先载入官网最新内容，再继续编辑"));
  // Tested again although the button is disabled for missing fields, since the task may just have
  // been replaced by the database record.
  const QString missing = missingList();
  if (!missing.isEmpty()) throw ApiFailure(400, QStringLiteral("请先补齐：") + missing);
  (*taskCopy)["status"] = "ready";
  save();
  // Taken after the possible reload and before the next wait, so it stands for the task that is
  // being handed over.
  const int mine = serial;
  if (linked > 0) {
    const Json answer = co_await state->get(QStringLiteral("post/info"), postInfoParams(linked, true));
    if (!self || !self->current() || !self->sameTask(mine)) co_return;
    const Json post = api::object(api::member(answer, "data"));
    // Ownership is checked before any value of the answer is written to the task.
    if (api::number(api::member(post, "user_id")) != self->ownerUid)
      throw ApiFailure(403, QStringLiteral("只能修改自己的投稿"));
    // A recorded version must equal the site's updated_at exactly; any difference means the post
    // changed since and would be overwritten. A task without a version passes and takes over the
    // site's value below.
    const Json& version = api::member(*self->taskCopy, "version");
    if (!api::text(version).isEmpty() && version != api::member(post, "updated_at"))
      throw ApiFailure(409, QStringLiteral("官网内容已更新，请先“载入官网最新内容”后再继续修改"));
    (*self->taskCopy)["version"] = api::member(post, "updated_at");
    (*self->taskCopy)["baseline"] = utf8(authoring::postFingerprint(post));
    (*self->taskCopy)["oldStatus"] = api::member(post, "status");
    self->save();
  }
  // The editor is a guarded pointer that may have become null during the waits, so it is tested
  // right before use.
  if (!self->editor) throw ApiFailure(500, QStringLiteral("无法打开编辑器"));
  const QString id = self->taskId();
  // The snapshot is taken only now, after version, baseline and oldStatus have been brought up to
  // date.
  Json draft = dynamicEditorSnapshot(*self->taskCopy, self->ownerUid);
  co_await self->editor->open(id, std::move(draft), linked);
}

// Linking a site post -----------------------------------------------------------------------------

qint64 DynamicTemplatesPageState::postNumber(const QString& text) {
  // Returns 0 for unusable text. A site address whose path is /archives/123?x=1 gives 123 and the
  // text 42 gives 42, while -5 and numbers too large for 64 bits give 0.
  const QString trimmed = text.trimmed();
  // The site's own address: its host (and its port, for a deployment that names one).
  const QUrl origin(deployment::current().siteOrigin);
  QString bare = origin.host();
  // The pattern below has its own optional www, so removing it here lets both spellings match
  // whichever one the deployment names.
  if (bare.startsWith(QLatin1String("www."))) bare = bare.mid(4);
  if (origin.port() > 0) bare += u':' + QString::number(origin.port());
  QString escaped;
  // Characters other than letters, digits and hyphens are escaped, so a dot in the host matches
  // only a dot and not any character.
  for (const QChar c : bare) {
    if (!c.isLetterOrNumber() && c != u'-') escaped += u'\\';
    escaped += c;
  }
  // The whole text must match, and after the number only the end or one of / ? # may follow, so
  // /archives/12abc is refused instead of being read as 12.
  const Regex address(
      QStringLiteral("^https://(?:www\\.)?") + escaped + QStringLiteral("/archives/(\\d+)(?:[/?#].*)?$"),
      QStringLiteral("s"));
  if (const std::optional<RegexMatch> match = address.match(trimmed)) {
    bool ok = false;
    const qint64 number = match->captured(1).toLongLong(&ok);
    return ok ? number : 0;
  }
  // This pattern is fixed and built once; the address pattern depends on the deployment and is
  // built on each call.
  static const Regex digits(QStringLiteral("^[+-]?[0-9]+$"));
  if (!digits.test(trimmed)) return 0;
  bool ok = false;
  const qint64 number = trimmed.toLongLong(&ok, 10);
  return ok && number > 0 ? number : 0;
}

qint64 DynamicTemplatesPageState::checkPostNumber(const QString& text) {
  const qint64 number = postNumber(text);
  if (number < 1) act([this] { ask.message(QStringLiteral("请输入有效官网链接或编号")); });
  return number < 1 ? 0 : number;
}

void DynamicTemplatesPageState::startAssociate() { launch(associatePost()); }

// The number is asked for before the step starts, so the busy flag is not held by this action
// while the dialog is open. The page is therefore tested again after the answer, and perform runs
// only for a usable number.
QCoro::Task<> DynamicTemplatesPageState::associatePost() {
  if (!taskCopy || isBusy) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  const std::optional<QString> typed = co_await ask.input(QStringLiteral("post"));
  if (!self || !typed || !self->current()) co_return;
  const qint64 number = postNumber(*typed);
  if (number < 1) co_return;
  std::function<QCoro::Task<>()> step = [this, number] { return associateStep(number); };
  co_await self->perform(std::move(step));
}

// Records the link without touching the task's title, body or categories. needs_latest then blocks
// the hand-off until the site version has been loaded.
QCoro::Task<> DynamicTemplatesPageState::associateStep(qint64 number) {
  if (!taskCopy) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  const int mine = serial;
  const Json answer = co_await state->get(QStringLiteral("post/info"), postInfoParams(number, false));
  if (!self || !self->current() || !self->sameTask(mine)) co_return;
  const Json post = api::object(api::member(answer, "data"));
  if (api::number(api::member(post, "user_id")) != self->ownerUid)
    throw ApiFailure(403, QStringLiteral("只能关联自己的作品"));
  (*self->taskCopy)["post_id"] = number;
  (*self->taskCopy)["needs_latest"] = true;
  self->save();
  self->reply(QStringLiteral("已关联官网作品 #") + QString::number(number) +
              QStringLiteral("，请载入官网最新内容后继续编辑。"));
}

// Loading the site version ------------------------------------------------------------------------

void DynamicTemplatesPageState::startLoadPublished() { launch(loadPublished()); }

QCoro::Task<> DynamicTemplatesPageState::loadPublished() {
  QPointer<DynamicTemplatesPageState> self(this);
  std::function<QCoro::Task<>()> step = [this] { return loadPublishedStep(); };
  co_await perform(std::move(step));
}

// Replaces the task's content with the linked post's. Unlike linking, the question is asked inside
// the step, so the page stays busy until the user answers.
QCoro::Task<> DynamicTemplatesPageState::loadPublishedStep() {
  const qint64 linked = taskCopy ? api::number(api::member(*taskCopy, "post_id")) : 0;
  if (linked < 1) throw ApiFailure(400, QStringLiteral("任务还没有关联官网投稿编号"));
  QPointer<DynamicTemplatesPageState> self(this);
  const int mine = serial;
  const bool confirmed = co_await ask.confirm(
      QStringLiteral("载入官网最新内容？"),
      QStringLiteral("会把当前任务中的标题、正文、封面和分类替换为官网最新版本，对话历史保留。"),
      QStringLiteral("载入最新内容"));
  // The dialog may stay open for long, so the task is compared again: the consent holds only for
  // the task it was given for.
  if (!self || !confirmed || !self->current() || !self->sameTask(mine)) co_return;
  const Json answer = co_await self->state->get(QStringLiteral("post/info"), postInfoParams(linked, true));
  if (!self || !self->current() || !self->sameTask(mine)) co_return;
  const Json post = api::object(api::member(answer, "data"));
  if (api::number(api::member(post, "user_id")) != self->ownerUid)
    throw ApiFailure(403, QStringLiteral("只能读取自己的未公开投稿"));
  // Starts from the present fields, so those not set below, such as the source links, keep their
  // values.
  Json fields = self->fieldsOf();
  fields["title"] = utf8(api::text(api::member(post, "title")));
  fields["body_html"] = utf8(api::text(api::member(post, "content")));
  fields["full_body"] = true;
  fields["cover"] = utf8(api::text(api::member(post, "thumb")));
  QStringList tags;
  for (const Json& tag : api::rows(api::member(post, "tags")))
    tags.append(api::text(api::member(tag, "name")));
  fields["tags"] = utf8(tags.join(QStringLiteral(", ")));
  self->setFields(fields);
  // The site's categories replace the task's list and are not merged with it.
  Json categories = Json::array();
  for (const Json& category : api::rows(api::member(post, "categories")))
    categories.push_back(api::number(api::member(category, "id")));
  // The reference stays usable because nothing is awaited between here and the save.
  Json& record = *self->taskCopy;
  record["category_ids"] = categories;
  // The same three values that openEditorStep compares or refreshes. Storing the version here lets
  // the next hand-off pass its check as long as the post stays unchanged.
  record["version"] = api::member(post, "updated_at");
  record["baseline"] = utf8(authoring::postFingerprint(post));
  record["oldStatus"] = api::member(post, "status");
  const QString status = api::text(api::member(post, "status"));
  // These three states are kept as the wanted status; any other, such as private, becomes pending.
  const bool kept = status == u"draft" || status == u"publish" || status == u"future";
  record["desired_status"] = utf8(kept ? status : QStringLiteral("pending"));
  // Only a scheduled post takes a time, from its created_at. For other states the field is
  // emptied, so an earlier schedule does not linger.
  record["schedule"] = utf8(
      status == u"future" ? reader::siteTimestamp(api::text(api::member(post, "created_at"))) : QString());
  // The task leaves the ready state that a preview had given it, and clearing needs_latest lifts
  // the block on the hand-off.
  record["status"] = "collecting";
  record["needs_latest"] = false;
  self->save();
  self->reply(QStringLiteral("已载入官网最新版本。可以发送修改要求，预览后确认保存。"));
}
