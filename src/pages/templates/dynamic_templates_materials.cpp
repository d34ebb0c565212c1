// The materials tab of the templates page: the task's fields as a form, cover and proof uploads,
// categories, the desired site status, and the public source pages fetched for a task.
#include <QUrl>

#include "base/failure.h"
#include "base/regex.h"
#include "core/account/uploaded_url.h"
#include "core/ai/address_check.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "core/net/site_api.h"
#include "core/state/app_state_values.h"
#include "core/submission/category_suggestion.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/dynamic_template.h"
#include "core/templates/template_store.h"
#include "pages/templates/dynamic_templates_page_state.h"
#include "ui/shared_actions.h"

using namespace dynamic_templates;

namespace {

// Fields frozen while the site's full body is kept, because their content already sits inside that
// HTML.
const QStringList lockedKeys = {QStringLiteral("description"), QStringLiteral("proof"),
                                QStringLiteral("code"), QStringLiteral("password")};

// Accepts a JSON true and nothing else: the string "true", the number 1 and null give false.
bool exactlyTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

QString siteHost() { return QUrl(deployment::current().siteOrigin).host().toLower(); }

bool canPublish(const AppState* state) {
  if (!state || !state->user()) return false;
  for (const Json& permission : api::rows(api::member(*state->user(), "permissions")))
    if (api::text(api::member(permission, "name")) == u"publish_posts") return true;
  return false;
}

QString profileLabel(const SubmissionGuidance& rules, const QString& kind) {
  const Json profile = rules.profile(kind);
  return api::text(api::member(profile, "label"));
}

}  // namespace

// Returns a copy: a change to it reaches the task through setFields() and is lost without it. With
// no task open it is an empty object.
Json DynamicTemplatesPageState::fieldsOf() const {
  return taskCopy ? api::object(api::member(*taskCopy, "fields")) : Json::object();
}

void DynamicTemplatesPageState::setFields(const Json& fields) {
  if (taskCopy) (*taskCopy)["fields"] = fields;
}

// The flag alone does not lock anything; with an empty body_html there is no body to preserve and
// the fields stay editable.
bool DynamicTemplatesPageState::preservesFullBody() const {
  const Json fields = fieldsOf();
  return exactlyTrue(api::member(fields, "full_body")) &&
         !api::text(api::member(fields, "body_html")).isEmpty();
}

bool DynamicTemplatesPageState::lockedBodyField(const QString& key) const {
  return preservesFullBody() && lockedKeys.contains(key);
}

QVariantMap DynamicTemplatesPageState::materials() const {
  if (!taskCopy) return {};
  const Json fields = fieldsOf();
  const bool full = preservesFullBody();
  QVariantMap view;
  auto text = [&](const char* key) { return api::text(api::member(fields, key)); };
  for (const char* key : {"title", "tags", "cover", "proof", "code", "password"}) view[key] = text(key);
  // With a preserved body the description box shows plain text taken from the HTML; it is locked,
  // so this text is not written back over the HTML.
  view["description"] = full ? dynamicPlain(text("body_html")) : text("description");
  QVariantMap locked;
  for (const QString& key : lockedKeys) locked[key] = full;
  view["locked"] = locked;
  view["fullBody"] = full;
  view["purchased"] = exactlyTrue(api::member(fields, "purchased"));
  QVariantList links;
  for (const QString& link : sourceUrls(*taskCopy)) links.append(link);
  view["sourceUrls"] = links;
  QVariantList downloads;
  for (const Json& row : api::rows(api::member(fields, "downloads")))
    downloads.append(QVariantMap{{"name", api::text(api::member(row, "name"))},
                                 {"url", api::text(api::member(row, "url"))}});
  view["downloads"] = downloads;
  const Json& categories = api::member(*taskCopy, "category_ids");
  view["categoryLabel"] =
      QStringLiteral("选择投稿分类 · ") + QString::number(categories.is_array() ? categories.size() : 0);
  QString desired = api::text(api::member(*taskCopy, "desired_status"));
  if (desired.isEmpty()) desired = QStringLiteral("draft");
  view["desiredStatus"] = desired;
  QVariantList options{QVariantMap{{"value", "draft"}, {"label", QStringLiteral("保存官网草稿")}},
                       QVariantMap{{"value", "pending"}, {"label", QStringLiteral("提交审核")}}};
  if (canPublish(state)) {
    options.append(QVariantMap{{"value", "publish"}, {"label", QStringLiteral("直接发布")}});
    options.append(QVariantMap{{"value", "future"}, {"label", QStringLiteral("官网定时发布")}});
  } else if (desired == u"publish") {
    // Without the publishing right the two publishing choices are left out, but a task already in
    // such a state keeps its own entry, so the selector can show it. A future task then offers
    // draft, pending and future.
    options.append(QVariantMap{{"value", "publish"}, {"label", QStringLiteral("保持已发布状态")}});
  } else if (desired == u"future") {
    options.append(QVariantMap{{"value", "future"}, {"label", QStringLiteral("保留官网排期")}});
  }
  view["statusOptions"] = options;
  // Stays 0, the draft entry, when the status matches no option. For the three entries draft,
  // pending and future, a future task gives 2.
  int index = 0;
  for (int i = 0; i < options.size(); ++i)
    if (options[i].toMap().value("value").toString() == desired) index = i;
  view["statusIndex"] = index;
  view["schedule"] = api::text(api::member(*taskCopy, "schedule"));
  view["showSchedule"] = desired == u"future";
  // A submitted task with no positive post id lacks its link to the site post, so it offers
  // associating; a known id offers loading instead.
  const qint64 postId = api::number(api::member(*taskCopy, "post_id"));
  view["showLoadPublished"] = postId > 0;
  view["showAssociate"] = !api::text(api::member(*taskCopy, "submitted_at")).isEmpty() && postId < 1;
  view["coverButton"] = text("cover").isEmpty() ? QStringLiteral("上传封面") : QStringLiteral("替换封面");
  view["proofButton"] =
      text("proof").isEmpty() ? QStringLiteral("上传自购证明") : QStringLiteral("替换自购证明");
  // A fresh editor replaces a field's editor when its stored value changed from elsewhere.
  view["identity"] = taskId() + u'.' + QString::number(serial);
  return view;
}

// Direct edits ------------------------------------------------------------------------------------

void DynamicTemplatesPageState::editField(const QString& key, const QString& value) {
  // Typing is ignored while a step runs or the field is locked; updateField() throws for a locked
  // field instead.
  if (!taskCopy || isBusy || lockedBodyField(key)) return;
  Json fields = fieldsOf();
  fields[utf8(key)] = utf8(value);
  // The new description takes the place of the old HTML, which would otherwise remain beside it
  // with different text.
  if (key == u"description") fields.erase("body_html");
  setFields(fields);
  (*taskCopy)["status"] = "collecting";
  // Stored without a rebuild when it succeeds, so typing does not refresh the form under the user.
  writeQuietly();
}

QCoro::Task<> DynamicTemplatesPageState::updateField(QString key, QString value) {
  // Does not test isBusy: upload() calls it from inside perform(), when the flag is already set,
  // and a test would drop the uploaded address.
  if (!taskCopy) co_return;
  if (lockedBodyField(key))
    throw ApiFailure(409, QStringLiteral("已保留官网完整正文，请通过对话修改介绍，或到原编辑器修改正文组件"));
  Json fields = fieldsOf();
  fields[utf8(key)] = utf8(value);
  if (key == u"description") fields.erase("body_html");
  setFields(fields);
  (*taskCopy)["status"] = "collecting";
  save();
}

void DynamicTemplatesPageState::setPurchased(bool on) {
  if (!taskCopy || isBusy || preservesFullBody()) return;
  Json fields = fieldsOf();
  fields["purchased"] = on;
  setFields(fields);
  act([this] { save(); });
}

void DynamicTemplatesPageState::removeSource(const QString& link) {
  if (!taskCopy || isBusy || preservesFullBody()) return;
  Json fields = fieldsOf();
  // Every string entry equal to the link goes, duplicates included; entries that are not strings
  // are kept.
  Json kept = Json::array();
  for (const Json& entry :
       api::member(fields, "source_urls").is_array() ? fields["source_urls"] : Json::array())
    if (!(entry.is_string() && api::text(entry) == link)) kept.push_back(entry);
  fields["source_urls"] = kept;
  setFields(fields);
  // The fetched copy goes too; otherwise the removed page would still count as material of the
  // task.
  Json sources = Json::array();
  for (const Json& source : api::rows(api::member(*taskCopy, "sources")))
    if (api::text(api::member(source, "url")) != link) sources.push_back(source);
  (*taskCopy)["sources"] = sources;
  act([this] { save(); });
}

void DynamicTemplatesPageState::removeDownload(const QString& url) {
  if (!taskCopy || isBusy || preservesFullBody()) return;
  Json fields = fieldsOf();
  // Rows are matched by address, so two downloads with the same url are both removed, whatever
  // their names.
  Json kept = Json::array();
  for (const Json& row : api::rows(api::member(fields, "downloads")))
    if (api::text(api::member(row, "url")) != url) kept.push_back(row);
  fields["downloads"] = kept;
  setFields(fields);
  act([this] { save(); });
}

void DynamicTemplatesPageState::setDesiredStatus(const QString& status) {
  if (!taskCopy || isBusy) return;
  static const QStringList known = {QStringLiteral("draft"), QStringLiteral("pending"),
                                    QStringLiteral("publish"), QStringLiteral("future")};
  if (!known.contains(status)) return;
  (*taskCopy)["desired_status"] = utf8(status);
  act([this] { save(); });
}

void DynamicTemplatesPageState::setSchedule(const QString& text) {
  if (!taskCopy) return;
  (*taskCopy)["schedule"] = utf8(text);
  writeQuietly();
}

void DynamicTemplatesPageState::setCategories(const QVariantList& ids) {
  if (!taskCopy || !current()) return;
  Json list = Json::array();
  for (const QVariant& id : ids) {
    // Text that is not a number converts to 0 and is dropped with other values below 1: "12", "x"
    // and -3 leave just 12.
    const qint64 value = id.toLongLong();
    if (value > 0) list.push_back(value);
  }
  (*taskCopy)["category_ids"] = list;
  act([this] { save(); });
}

void DynamicTemplatesPageState::chooseCategories() {
  if (!taskCopy || isBusy || !current()) return;
  QVariantList ids;
  const Json& stored = api::member(*taskCopy, "category_ids");
  if (stored.is_array())
    for (const Json& id : stored)
      if (api::number(id) > 0) ids.append(api::number(id));
  Q_EMIT categoriesRequested(ids);
}

void DynamicTemplatesPageState::showCover() {
  const Json fields = fieldsOf();
  const QString cover = api::text(api::member(fields, "cover"));
  if (!cover.isEmpty()) launch(shared::showImage(view, cover, QByteArray()));
}

// Links, sources and uploads --------------------------------------------------------------------

void DynamicTemplatesPageState::startInputLink(bool download) { launch(inputLink(download)); }

QCoro::Task<> DynamicTemplatesPageState::inputLink(bool download) {
  if (!taskCopy || isBusy) co_return;
  if (preservesFullBody()) {
    ask.message(QStringLiteral("已保留官网完整正文，请到原编辑器修改来源和下载信息"));
    co_return;
  }
  // The page can be destroyed while the prompt is open; the weak pointer shows that after the
  // await.
  QPointer<DynamicTemplatesPageState> self(this);
  const std::optional<QString> typed =
      co_await ask.input(download ? QStringLiteral("download") : QStringLiteral("source"));
  if (!self || !typed || typed->trimmed().isEmpty() || !self->current()) co_return;
  // The link travels as a chat message, so it is parsed, stored and fetched like one typed there.
  // The prefix marks a download link.
  self->setMessageInput(download ? QStringLiteral("下载链接：") + *typed : *typed);
  co_await self->send();
}

void DynamicTemplatesPageState::startExtract() {
  QPointer<DynamicTemplatesPageState> self(this);
  // perform() adds the busy flag and failure report; true makes links that failed before be tried
  // again.
  std::function<QCoro::Task<>()> step = [this] { return extractSources(true); };
  launch(perform(std::move(step)));
}

QCoro::Task<> DynamicTemplatesPageState::extractSources(bool retryFailed) {
  if (!taskCopy) co_return;
  QPointer<DynamicTemplatesPageState> self(this);
  // Remembers which task the fetches belong to; opening another raises serial, and results that
  // arrive later are discarded.
  const int mine = serial;
  if (retryFailed) taskCopy->erase("source_failures");
  const QStringList links = unfetchedSourceLinks(*taskCopy);
  // Links are fetched one after another and the first failure ends the run. With A, B and C where
  // B fails, A is already stored, B is recorded as failed and C waits for the next run.
  for (const QString& link : links) {
    Json source;
    try {
      source = co_await fetchSource(link);
    } catch (...) {
      // The failure is kept on the task, so the next chat message does not fetch the link again.
      const std::exception_ptr failure = std::current_exception();
      if (self && self->current() && self->sameTask(mine)) {
        recordSourceFailure(*self->taskCopy, link, api::failureText(failure));
        self->save();
      }
      // Passed on so that perform() reports it; recording alone would end the step as a success.
      std::rethrow_exception(failure);
    }
    if (!self || !self->current() || !self->sameTask(mine)) co_return;
    self->absorbSource(source);
  }
}

void DynamicTemplatesPageState::absorbSource(const Json& source) {
  // Thrown before the task is changed, and outside the catch in extractSources(), so the link is
  // not recorded as failed.
  if (!guidance) throw ApiFailure(503, QStringLiteral("投稿规范未载入，请重新打开页面后再提取来源"));
  const SubmissionGuidance rules = *guidance;
  const Json tree = state ? state->categories() : Json::array();
  absorbDynamicSource(*taskCopy, source, [rules, tree](const QString& kind) {
    return category_suggestion::sourceCategorySuggestion(rules, tree, kind);
  });
  // Judged from this one source. A verdict of other raises no warning; another kind that differs
  // from the template's puts a note in the chat.
  const QString guessed = rules.guess(Json::array({source}));
  const QString kind = api::text(api::member(api::member(*taskCopy, "template"), "kind"));
  if (guessed != u"other" && guessed != kind)
    database->addMessage(taskId(), QStringLiteral("assistant"),
                         QStringLiteral("来源识别为") + profileLabel(rules, guessed) +
                             QStringLiteral("，与所选模板的作品类型不同，请核对模板和分类。"));
  database->addMessage(taskId(), QStringLiteral("tool"),
                       QStringLiteral("已提取来源：") + api::text(api::member(source, "title")) + u'\n' +
                           api::text(api::member(source, "url")));
  // The source already sits in the task copy; this makes it durable before the next link is
  // fetched.
  database->saveTask(*taskCopy);
  reloadMessages();
}

QCoro::Task<Json> DynamicTemplatesPageState::fetchSource(QString link) {
  const QString address = ai::aiSourceUrl(link);
  const QUrl url(address);
  QString host = url.host().toLower();
  if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
  QString own = siteHost();
  if (own.startsWith(QLatin1String("www."))) own = own.mid(4);
  static const Regex post(QStringLiteral("^/archives/(\\d+)"));
  // Matched against the path alone, so a query does not matter: /archives/123 and
  // /archives/123?p=2 both give id 123.
  const std::optional<RegexMatch> match = host == own ? post.match(url.path()) : std::nullopt;
  QPointer<DynamicTemplatesPageState> self(this);
  if (match) {
    if (!state) throw ApiFailure(409, QStringLiteral("账号已切换"));
    Json params = Json::object();
    params["id"] = match->captured(1).toLongLong();
    params["exclude_view"] = 1;
    const Json answer = co_await state->get(QStringLiteral("post/info"), std::move(params));
    const Json data = api::object(api::member(answer, "data"));
    if (data.empty()) throw ApiFailure(404, QStringLiteral("没有找到这篇投稿"));
    co_return dynamicPageSource(data, address);
  }
  if (!aiTransport) throw ApiFailure(409, QStringLiteral("账号已切换"));
  Json source = co_await aiTransport->source(address);
  co_return source;
}

void DynamicTemplatesPageState::startUpload(const QString& kind) {
  QPointer<DynamicTemplatesPageState> self(this);
  std::function<QCoro::Task<>()> step = [this, kind] { return upload(kind); };
  launch(perform(std::move(step)));
}

QCoro::Task<> DynamicTemplatesPageState::upload(QString kind) {
  if (!taskCopy) co_return;
  // Checked before the picker opens, so no image is chosen and uploaded for a field that cannot
  // take it.
  if (kind == u"proof" && preservesFullBody())
    throw ApiFailure(409, QStringLiteral("自购证明已包含在完整正文中，请到原编辑器修改"));
  QPointer<DynamicTemplatesPageState> self(this);
  const shared::Feedback said = feedback();
  const std::optional<QByteArray> jpeg = co_await said.pickJpeg();
  // No picture ends the step without an error or a chat reply.
  if (!self || !jpeg || !self->current()) co_return;
  const Json answer =
      co_await self->state->site().upload(QStringLiteral("upload/image"), QStringLiteral("image"), *jpeg);
  if (!self || !self->current()) co_return;
  const QString address = account::uploadedUrl(answer, deployment::current().siteOrigin);
  // Even an address that safeExternal() accepts is refused unless it is https, and then the field
  // keeps its old value.
  if (!api::safeExternal(address) || !address.startsWith(QLatin1String("https://")))
    throw ApiFailure(502, QStringLiteral("官网图床没有返回有效图片地址"));
  // Goes through updateField(), which tests the lock again, since the task may have changed while
  // the upload ran.
  co_await self->updateField(kind, address);
  if (!self) co_return;
  self->reply(QStringLiteral("已上传") +
              (kind == u"cover" ? QStringLiteral("封面图片") : QStringLiteral("自购证明")) +
              QStringLiteral("到官网图床。"));
}
