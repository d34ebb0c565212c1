/*
 * Turns the account record into a flat map of seven text values, lets the setters edit it and
 * sends back only what differs. `values` is what the form shows, `baseline` what was last loaded
 * or saved: takeRecord() fills both, and saveProfile() moves the baseline once the post succeeds.
 * An upload changes only `values`, so the new picture address reaches the account with the next
 * save. The save and upload coroutines hold the form and the AppState through QPointers and test
 * them again after waiting, since either may be deleted meanwhile.
 */
#include "pages/account/profile_form_state.h"

#include <QUrl>

#include "base/code_points.h"
#include "core/account/uploaded_url.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/net/site_api.h"

namespace profile_form {

const QStringList& keys() {
  static const QStringList list = {"nickname", "description", "website", "location",
                                   "sex",      "avatar",      "banner"};
  return list;
}

namespace {

// "meta" as a map of text keys: a map as it is, or a list of {key, value} entries.
Json metaOf(const Json& record) {
  // Every shape other than a map or a list ends as an empty object, so callers can use contains()
  // without a type check. When a list repeats a key, the last entry wins.
  if (!record.contains("meta")) return Json::object();
  const Json& meta = record["meta"];
  if (meta.is_object()) return meta;
  Json map = Json::object();
  if (!meta.is_array()) return map;
  for (const Json& entry : meta) {
    if (!entry.is_object()) continue;
    const std::string key = entry.contains("key") ? api::text(entry["key"]).toStdString() : std::string();
    map[key] = entry.contains("value") ? entry["value"] : Json();
  }
  return map;
}

}  // namespace

// Each result has all seven keys as strings, which lets changes() compare values directly. A null
// member counts as absent: {"nickname": null, "meta": [{"key": "nickname", "value": "Ann"}]} gives
// "Ann". An empty string counts as present and hides the meta entry. Sex, avatar and banner are
// read from the record alone.
Json fieldsOf(const Json& raw) {
  const Json record = api::object(raw);
  const Json meta = metaOf(record);
  Json fields = Json::object();
  for (const char* key : {"nickname", "description", "website", "location"}) {
    if (record.contains(key) && !record[key].is_null()) {
      fields[key] = api::text(record[key]).toStdString();
    } else if (meta.contains(key)) {
      fields[key] = api::text(meta[key]).toStdString();
    } else {
      fields[key] = "";
    }
  }
  fields["sex"] =
      record.contains("sex") && !record["sex"].is_null() ? api::text(record["sex"]).toStdString() : "secret";
  fields["avatar"] = record.contains("avatar") ? api::text(record["avatar"]).toStdString() : "";
  fields["banner"] = record.contains("banner") ? api::text(record["banner"]).toStdString() : "";
  return fields;
}

// With baseline {"nickname": "Ann", "location": "X"} and only the location edited to "Y", the
// result is {"location": "Y"}. A key missing from `now` counts as empty text, and one missing from
// `baseline` counts as changed.
Json changes(const Json& now, const Json& baseline) {
  Json changed = Json::object();
  for (const QString& name : keys()) {
    const std::string key = name.toStdString();
    const Json value = now.contains(key) ? now[key] : Json("");
    if (!baseline.contains(key) || baseline[key] != value) changed[key] = value;
  }
  return changed;
}

const QStringList& sexValues() {
  static const QStringList list = {"secret", "male", "female", "otokonoko", "futa"};
  return list;
}

// Parallel to sexValues(): the drop-down index picks from both lists, so entries must be added or
// moved in both at the same position.
const QStringList& sexLabels() {
  static const QStringList list = {"秘密", "男", "女", "伪娘", "扶她"};
  return list;
}

bool websiteAccepted(const QString& website) {
  if (website.isEmpty()) return true;
  // An address typed without a scheme, such as "example.com", has an empty scheme here and is
  // refused.
  const QString scheme = QUrl(website).scheme().toLower();
  return api::safeExternal(website) && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace profile_form

ProfileFormState::ProfileFormState(QObject* parent) : QObject(parent), loader(new AsyncPaneState(this)) {
  connect(loader, &AsyncPaneState::changed, this, &ProfileFormState::takeRecord);
  // The view's file panel answers through `imageChosen`; the question is open before it shows.
  feedbackTo.pickImage = [self = QPointer<ProfileFormState>(this)]() -> QCoro::Task<QString> {
    if (!self) co_return QString();
    QCoro::Task<QString> asking = self->filePick.ask();
    Q_EMIT self->pickImageRequested();
    co_return co_await std::move(asking);
  };
}

ProfileFormState::~ProfileFormState() = default;

void ProfileFormState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  QPointer<AppState> app(value);
  // The closure holds a QPointer, so a request that starts after the AppState is gone fails with
  // the sign-in message instead of using a dead object.
  loader->setLoader([app]() -> QCoro::Task<Json> {
    if (!app) throw ApiFailure(401, QStringLiteral("请先登录墨舍账号"));
    Json params = Json::object();
    // fieldsOf() falls back on "meta" for texts the record itself lacks, so it is requested here.
    params["include"] = "roles,permissions,meta";
    co_return co_await app->get(QStringLiteral("auth/me"), params);
  });
  loader->setAppState(value);
  loader->start();
  Q_EMIT appStateChanged();
}

void ProfileFormState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  Q_EMIT appStateChanged();
}

// The form takes the record of the first answer only: a later answer must not replace what the
// user typed.
void ProfileFormState::takeRecord() {
  if (baseline || !loader->data()) return;
  const Json answer = *loader->data();
  // The site wraps the record in "data"; the form's values come from that member.
  values = profile_form::fieldsOf(answer.is_object() && answer.contains("data") ? answer["data"] : Json());
  baseline = values;
  Q_EMIT changed();
}

QString ProfileFormState::fieldText(const char* key) const {
  return values.contains(key) ? api::text(values[key]) : QString();
}

// An equal value returns before the signal, so a binding that writes back what it just read
// doesn't loop.
void ProfileFormState::setField(const char* key, const QString& value) {
  if (fieldText(key) == value) return;
  values[key] = value.toStdString();
  Q_EMIT changed();
}

void ProfileFormState::setNickname(const QString& value) {
  setField("nickname", code_points::truncate(value, profile_form::nicknameLimit));
}

void ProfileFormState::setDescription(const QString& value) {
  setField("description", code_points::truncate(value, profile_form::descriptionLimit));
}

void ProfileFormState::setWebsite(const QString& value) { setField("website", value); }
void ProfileFormState::setLocation(const QString& value) { setField("location", value); }

// A loaded value outside the five shows as the first ("秘密") and stays until another is picked.
int ProfileFormState::sexIndex() const { return std::max<int>(0, profile_form::sexValues().indexOf(sex())); }

void ProfileFormState::setSexIndex(int index) {
  // A drop-down reports -1 when nothing is selected; that leaves the loaded value alone.
  if (index < 0 || index >= profile_form::sexValues().size()) return;
  setField("sex", profile_form::sexValues().at(index));
}

QString ProfileFormState::saveLabel() const {
  return working ? QStringLiteral("正在保存…") : QStringLiteral("保存个人资料");
}

// Counts in the same unit as the limit in setNickname(), so "Ann" shows "3 / 30".
QString ProfileFormState::nicknameCounter() const {
  return QString::number(code_points::count(nickname())) + QStringLiteral(" / ") +
         QString::number(profile_form::nicknameLimit);
}

void ProfileFormState::setBusy(bool on) {
  if (working == on) return;
  working = on;
  Q_EMIT changed();
}

void ProfileFormState::save() { feedbackTo.launch(saveProfile()); }
void ProfileFormState::upload(const QString& kind) { feedbackTo.launch(uploadPicture(kind)); }
void ProfileFormState::imageChosen(const QUrl& file) {
  // A local file is passed on as a plain path, other addresses as URL text. An empty URL becomes
  // an empty string, the answer for no choice.
  filePick.answer(file.isLocalFile() ? file.toLocalFile() : file.toString());
}

QCoro::Task<> ProfileFormState::saveProfile() {
  if (working || !state) co_return;
  if (nickname().trimmed().isEmpty()) {
    feedbackTo.show(QStringLiteral("昵称不能为空"));
    co_return;
  }
  QPointer<ProfileFormState> self(this);
  // A copy, because the form and its own feedback member may be destroyed while the dialog or the
  // request is open.
  const shared::Feedback feedback = feedbackTo;
  auto asking =
      feedback.ask(QStringLiteral("保存个人资料？"), QStringLiteral("昵称、简介和头像等变更将同步到官网。"));
  const bool yes = co_await std::move(asking);
  if (!yes || !self || !self->state) co_return;
  setBusy(true);
  QPointer<AppState> app(state);
  auto task = [self, app, feedback]() -> QCoro::Task<> {
    if (!self || !app) co_return;
    // Trimming happens on this copy, not in the fields the user sees. If " Ann " was typed, "Ann"
    // is sent and becomes the baseline; the next save trims again and finds no difference.
    Json now = self->values;
    now["nickname"] = self->nickname().trimmed().toStdString();
    now["website"] = self->website().trimmed().toStdString();
    if (!profile_form::websiteAccepted(api::text(now["website"])))
      throw ApiFailure(400, QStringLiteral("个人网站请填写有效的 HTTP/HTTPS 地址"));
    const Json changed = profile_form::changes(now, self->baseline.value_or(Json::object()));
    if (changed.empty()) co_return;
    Json body = Json::object();
    // The id is added after the comparison, so it never counts as a change by itself.
    body["id"] = app->uid();
    for (const auto& [key, value] : changed.items()) body[key] = value;
    co_await app->post(QStringLiteral("user/update"), body);
    // Moved before the user is re-read: the site has the new values by now, and a failing refresh
    // must not make the next save send them again.
    if (self) self->baseline = now;
    if (!app) co_return;
    try {
      co_await app->refreshUser();
    } catch (...) {
      // Caught here so that a failed refresh is told as its own message and doesn't turn the
      // finished save into a failure.
      if (self)
        feedback.show(QStringLiteral("资料已保存，聊天同步暂未完成：") +
                      api::failureText(std::current_exception()));
    }
  };
  auto running = feedback.run(task, QStringLiteral("个人资料已保存"));
  co_await std::move(running);
  if (self) self->setBusy(false);
}

QCoro::Task<> ProfileFormState::uploadPicture(QString kind) {
  if (working || !state || (kind != QLatin1String("avatar") && kind != QLatin1String("banner"))) co_return;
  setBusy(true);
  QPointer<ProfileFormState> self(this);
  QPointer<AppState> app(state);
  const shared::Feedback feedback = feedbackTo;
  auto task = [self, app, feedback, kind]() -> QCoro::Task<> {
    auto picking = feedback.pickJpeg();
    const std::optional<QByteArray> jpeg = co_await std::move(picking);
    if (!jpeg || !self || !app) co_return;
    // Taken after the picture is picked, right before the upload, to recognise an account change
    // during the request.
    const qint64 uid = app->uid();
    const int generation = app->generation();
    Json fields = Json::object();
    fields["type"] = kind.toStdString();
    // The multipart field name differs by kind: "avatar" for the avatar, "image" for the banner.
    const QString field =
        kind == QLatin1String("avatar") ? QStringLiteral("avatar") : QStringLiteral("image");
    auto uploading = app->site().upload(QStringLiteral("user/uploadImage"), field, *jpeg, fields);
    const Json reply = co_await std::move(uploading);
    // The reply belongs to the account that started the upload; after a switch its address must
    // not enter the form. The generation also catches signing out and in again under the same id.
    if (!app || app->uid() != uid || app->generation() != generation)
      throw ApiFailure(409, QStringLiteral("账号已切换"));
    const QString address = account::uploadedUrl(reply, app->site().origin());
    // Stricter than the website field, which also takes http: a picture address must be https.
    if (!api::safeExternal(address) || !address.startsWith(QLatin1String("https:")))
      throw ApiFailure(400, QStringLiteral("网站未返回有效图片地址"));
    if (self) self->setField(kind == QLatin1String("avatar") ? "avatar" : "banner", address);
  };
  auto running = feedback.run(task);
  co_await std::move(running);
  if (self) self->setBusy(false);
}
