/*
 * Keeps an account's log of check-in receipts, one per UTC day, and matches it with the service. A
 * local check-in goes from record() through accept() into store(), which orders and caps the rows
 * and marks the new key as waiting. runSync() uploads waiting rows and then merges the service's
 * list, while sync() lets callers for the same account share one such pass. syncReads() separately
 * reports which receipts have been read. After each wait the stored log is read afresh, because
 * other calls may have changed it.
 */
#include "core/checkin/checkin_receipts.h"

#include <algorithm>

#include "base/iso_time.h"
#include "core/net/service_api.h"
#include "core/notices/notice_read_sync.h"
#include "core/state/account_guard.h"
#include "core/state/session.h"

namespace checkin_receipts {

namespace {
const char* const settingsKey = "checkinReceipts";
constexpr qint64 dayMs = 86'400'000;
constexpr qint64 windowBackSeconds = 1'209'600;  // 14 days
constexpr qint64 uploadWindowSeconds = 604'800;  // 7 days
}  // namespace

QString dayKey(const QDateTime& time) {
  const qint64 ms = time.toMSecsSinceEpoch();
  // Rounds down on both sides of 1970: 86,400,000 ms gives day 1, and -1 ms gives -(86,400,000 /
  // 86,400,000) = -1. Plain division would put -1 ms into day 0 together with the day after it.
  const qint64 day = ms >= 0 ? ms / dayMs : -((-ms + dayMs - 1) / dayMs);
  return QStringLiteral("checkin:") + QString::number(day);
}

// Brings a receipt from either side into one form, or gives nothing if it doesn't qualify. The key
// is computed from the time, so a key in the input is ignored, and other extra fields are dropped.
std::optional<Json> checkinReceipt(const Json& value, const QDateTime& now) {
  const Json record = api::object(value);
  const std::optional<QDateTime> time = iso_time::parse(api::text(api::member(record, "time")));
  if (!time) return std::nullopt;
  // Up to 60 s ahead is tolerated for clocks that differ; at the far end, a time exactly 14 days
  // old still passes.
  if (*time > now.addSecs(60) || *time < now.addSecs(-windowBackSeconds)) return std::nullopt;
  const QString client = api::text(api::member(record, "client"));
  const QString method = api::text(api::member(record, "method"));
  // "cloud" counts only as a pair: client "cloud" with method "manual" is refused, and so is
  // "windows" with "cloud".
  const bool cloud = client == QLatin1String("cloud") && method == QLatin1String("cloud");
  static const QStringList clients{QStringLiteral("android"), QStringLiteral("windows"),
                                   QStringLiteral("macos")};
  static const QStringList methods{QStringLiteral("manual"), QStringLiteral("open"),
                                   QStringLiteral("background")};
  if (!cloud && !(clients.contains(client) && methods.contains(method))) return std::nullopt;
  Json receipt = Json::object();
  receipt["key"] = dayKey(*time).toStdString();
  receipt["time"] = iso_time::utcText(*time).toStdString();
  receipt["client"] = client.toStdString();
  receipt["method"] = method.toStdString();
  return receipt;
}

}  // namespace checkin_receipts

using namespace checkin_receipts;

namespace {

QString keyOf(const Json& receipt) { return api::text(api::member(receipt, "key")); }

Json texts(const QStringList& list) {
  Json out = Json::array();
  for (const QString& text : list) out.push_back(text.toStdString());
  return out;
}

// Keeps the first of equal texts in their order and skips entries that are not texts; a value that
// is no array gives an empty list.
QStringList textSet(const Json& values) {
  QStringList list;
  if (!values.is_array()) return list;
  for (const Json& value : values)
    if (value.is_string() && !list.contains(QString::fromStdString(value.get<std::string>())))
      list << QString::fromStdString(value.get<std::string>());
  return list;
}

}  // namespace

CheckinReceipts::CheckinReceipts(Session& session, Preferences& preferences, Peers links, QObject* parent)
    : QObject(parent), state(session), section(preferences, settingsKey), peers(std::move(links)) {}

CheckinReceipts::~CheckinReceipts() = default;

Json CheckinReceipts::data() const { return section.record(state.uid()); }

Json CheckinReceipts::events() const {
  Json list = Json::array();
  // Held in a local because `stored` may refer into it during the loop.
  const Json log = data();
  const Json& stored = api::member(log, "events");
  if (stored.is_array())
    for (const Json& row : stored)
      if (row.is_object()) list.push_back(row);
  return list;
}

QStringList CheckinReceipts::pending(const Json& log) const { return textSet(api::member(log, "pending")); }

// Writes rows and waiting keys together, so that a waiting key always has a row behind it.
void CheckinReceipts::store(Json list, const QStringList& waiting) {
  std::vector<Json> rows(list.begin(), list.end());
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    // Newest first. Comparing as text gives time order only while the rows share the one UTC form
    // that checkinReceipt() writes.
    return api::text(api::member(a, "time")) > api::text(api::member(b, "time"));
  });
  // After the sort, the cut takes the oldest rows.
  if (rows.size() > size_t(keptCap)) rows.resize(keptCap);
  QStringList keptKeys;
  Json events = Json::array();
  for (const Json& row : rows) {
    keptKeys << keyOf(row);
    events.push_back(row);
  }
  QStringList kept;
  for (const QString& key : waiting)
    if (keptKeys.contains(key) && kept.size() < pendingCap) kept << key;
  // Starts from the stored record so that "read_sent" survives the write.
  Json log = data();
  log["events"] = std::move(events);
  log["pending"] = texts(kept);
  section.write(state.uid(), std::move(log));
}

QCoro::Task<> CheckinReceipts::record(QString method) {
  Json receipt = Json::object();
  receipt["time"] = iso_time::utcText(state.currentTime()).toStdString();
  receipt["client"] = "macos";
  // The method has to be one that checkinReceipt() knows; with any other, accept() drops the
  // receipt without an error.
  receipt["method"] = method.toStdString();
  co_await accept(std::move(receipt));
}

QCoro::Task<> CheckinReceipts::accept(Json receipt) {
  const std::optional<Json> normal = checkinReceipt(receipt, state.currentTime());
  if (!normal || state.uid() < 1) co_return;
  Json list = events();
  const QString key = keyOf(*normal);
  for (const Json& row : list)
    if (keyOf(row) == key) co_return;  // one receipt per UTC day
  QStringList waiting = pending(data());
  if (!waiting.contains(key)) waiting << key;
  list.push_back(*normal);
  // Stored before the announcement and the signal, so a listener that asks for events() comes
  // after the change.
  store(std::move(list), waiting);
  if (peers.announce) peers.announce(*normal);
  Q_EMIT changed();
  co_await section.save();
}

// Prefers the cloud session's token and falls back on the session's own, the latter only when it
// is verified. A failing cloud lookup counts as no cloud token; an empty result means no service
// call can be made.
QCoro::Task<QString> CheckinReceipts::token() {
  QPointer<CheckinReceipts> self(this);
  QString cloud;
  try {
    if (peers.cloudToken) cloud = co_await peers.cloudToken();
  } catch (...) {
    cloud.clear();
  }
  if (!cloud.isEmpty()) co_return cloud;
  if (self && self->state.verified()) co_return self->state.token();
  co_return QString();
}

QCoro::Task<Json> CheckinReceipts::sync() {
  const QString key = QString::number(state.uid()) + QLatin1Char(':') + QString::number(state.generation());
  if (flight && flightKey == key) {
    // Own copies of both pointers are needed, because the call that started the pass resets the
    // members before it finishes.
    const std::shared_ptr<Completion> joined = flight;
    const std::shared_ptr<Json> result = flightResult;
    co_await wait(joined);
    Json copy = *result;
    co_return copy;
  }
  const auto mine = std::make_shared<Completion>();
  const auto result = std::make_shared<Json>(Json::array());
  // Published before the first wait, so a call arriving during the pass finds it and joins.
  flight = mine;
  flightResult = result;
  flightKey = key;
  QPointer<CheckinReceipts> self(this);
  std::exception_ptr failure;
  try {
    *result = co_await runSync();
  } catch (...) {
    failure = std::current_exception();
  }
  // A pass for another account may have replaced the members meanwhile, and that one must stay.
  // They are reset before finish(), so a caller woken by it that syncs again starts a new pass
  // rather than joining an ended one.
  if (self && self->flight == mine) {
    self->flight.reset();
    self->flightResult.reset();
  }
  mine->finish(failure);
  if (failure) std::rethrow_exception(failure);
  Json copy = *result;
  co_return copy;
}

QCoro::Task<Json> CheckinReceipts::runSync() {
  QPointer<CheckinReceipts> self(this);
  Session* app = &state;
  const AccountGuard guard(app);
  const qint64 uid = guard.uid();
  auto unchanged = [&] { return self && guard.holds(); };
  if (uid < 1) co_return Json::array();
  const QString bearer = co_await token();
  if (!unchanged()) co_return Json::array();
  // Without a token the local list is still a useful answer.
  if (bearer.isEmpty()) co_return events();

  // Upload what the service does not have yet, within the last 7 days.
  const QDateTime uploadFrom = app->currentTime().addSecs(-uploadWindowSeconds);
  const QStringList waiting = pending(data());
  QStringList sent;
  Json out = Json::array();
  for (const Json& row : events()) {
    // Rows are stored newest first, so if the cap is reached the older ones wait for a later pass.
    if (out.size() >= size_t(pendingCap)) break;
    if (!waiting.contains(keyOf(row))) continue;
    const std::optional<QDateTime> time = iso_time::parse(api::text(api::member(row, "time")));
    // A waiting row of eight days is passed over but stays in the log, and so does one of exactly
    // seven days.
    if (!time || *time <= uploadFrom) continue;
    Json event = Json::object();
    event["time"] = api::member(row, "time");
    event["client"] = api::member(row, "client");
    event["method"] = api::member(row, "method");
    out.push_back(std::move(event));
    sent << keyOf(row);
  }
  if (!out.empty()) {
    Json body = Json::object();
    body["events"] = std::move(out);
    co_await app->service().request(QStringLiteral("/checkin/v1/events"), bearer, std::move(body));
    if (!unchanged()) co_return Json::array();
    // Read again after the request: a receipt accepted during the upload is not in `sent` and
    // stays waiting.
    QStringList still = pending(data());
    for (const QString& key : sent) still.removeAll(key);
    store(events(), still);
    co_await self->section.save();
    if (!unchanged()) co_return Json::array();
  }

  const Json answer = co_await app->service().request(QStringLiteral("/checkin/v1/events"), bearer);
  if (!unchanged()) co_return Json::array();
  // Also read after the wait, so that rows added during the download are part of the merge.
  Json list = events();
  for (const Json& row : api::rows(api::member(answer, "events"))) {
    const std::optional<Json> normal = checkinReceipt(row, app->currentTime());
    if (!normal) continue;
    const QString key = keyOf(*normal);
    if (api::member(row, "read") == Json(true)) self->peers.readSync().confirm({key}, false);
    // The service's row replaces the local one of the same day. If the log holds "manual" for a
    // day and the service answers "cloud", the cloud receipt remains.
    Json next = Json::array();
    for (const Json& kept : list)
      if (keyOf(kept) != key) next.push_back(kept);
    next.push_back(*normal);
    list = std::move(next);
  }
  store(std::move(list), pending(data()));
  Q_EMIT changed();
  co_await self->section.save();
  if (!unchanged()) co_return Json::array();
  co_return events();
}

// Tells the service about receipts read here that it hasn't been told of yet; "read_sent"
// remembers those already reported.
QCoro::Task<> CheckinReceipts::syncReads() {
  QPointer<CheckinReceipts> self(this);
  Session* app = &state;
  const AccountGuard guard(app);
  const qint64 uid = guard.uid();
  auto unchanged = [&] { return self && guard.holds(); };
  if (uid < 1) co_return;
  const Json log = data();
  QStringList sent = textSet(api::member(log, "read_sent"));
  QStringList keys;
  for (const Json& row : events()) {
    const QString key = keyOf(row);
    if (self->peers.readSync().contains(key) && !sent.contains(key) && !keys.contains(key)) keys << key;
  }
  if (keys.isEmpty()) co_return;
  const QString bearer = co_await token();
  if (bearer.isEmpty() || !unchanged()) co_return;
  Json body = Json::object();
  body["keys"] = texts(keys);
  co_await app->service().request(QStringLiteral("/checkin/v1/events/read"), bearer, std::move(body));
  if (!unchanged()) co_return;
  // Marked only after the request succeeded; a failure leaves the keys to be sent again next time.
  for (const QString& key : keys)
    if (!sent.contains(key)) sent << key;
  // New keys are appended, so the cut from the front forgets the earliest reported.
  if (sent.size() > readSentCap) sent.remove(0, sent.size() - readSentCap);
  // `log` dates from before the request; writing it back would undo receipts stored in the
  // meantime.
  Json written = data();
  written["read_sent"] = texts(sent);
  section.write(uid, std::move(written));
  co_await self->section.save();
}
