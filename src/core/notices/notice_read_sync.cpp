/*
 * Keeps three key lists per account: what is read, what the service has yet to hear of, and what
 * the site has yet to hear of. confirm fills them at once without any network; sync later empties
 * the two queues batch by batch and merges the service's own list into the read one. Each list is
 * rewritten from a freshly loaded record after a wait, and only while the same account is still
 * signed in.
 */
#include "core/notices/notice_read_sync.h"

#include "base/failure.h"
#include "base/regex.h"
#include "core/net/site_api.h"
#include "core/state/account_guard.h"
#include "core/state/session.h"

namespace notice_read_sync {

// Numbers have no leading zero and at most 16 digits, which fits a qint64. "dm:12" and "chat:2:7"
// pass; "dm:012" and "chat:3:7" do not.
bool validNoticeKey(const QString& key) {
  static const Regex pattern(
      QStringLiteral("^(?:checkin:[1-9][0-9]{0,15}|dm:[1-9][0-9]{0,15}|chat:[12]:[1-9][0-9]{0,15}|(?:reply|"
                     "vote):[A-Za-z0-9_-]{1,100})$"));
  return pattern.test(key);
}

}  // namespace notice_read_sync

namespace {

const char* const settingsKey = "noticeReadSync";

// An ordered set: `add` appends what is not there yet, then the oldest leave beyond the cap.
void addBounded(QStringList& list, const QStringList& added) {
  for (const QString& key : added)
    if (!list.contains(key)) list << key;
  if (list.size() > notice_read_sync::listCap) list.remove(0, list.size() - notice_read_sync::listCap);
}

Json toJson(const QStringList& list) {
  Json out = Json::array();
  for (const QString& key : list) out.push_back(key.toStdString());
  return out;
}

}  // namespace

NoticeReadSync::NoticeReadSync(Session& session, Preferences& preferences, Apply apply, QObject* parent)
    : QObject(parent), state(session), section(preferences, settingsKey), applyReads(std::move(apply)) {}

NoticeReadSync::~NoticeReadSync() = default;

Json NoticeReadSync::data() const { return section.record(state.uid()); }

// Filters stored records and service answers alike: a missing or non-array member gives an empty
// list, and non-strings, invalid keys and duplicates are skipped.
QStringList NoticeReadSync::keys(const Json& record, const char* name) const {
  QStringList list;
  const Json& values = api::member(record, name);
  if (!values.is_array()) return list;
  for (const Json& value : values) {
    if (!value.is_string()) continue;
    const QString key = QString::fromStdString(value.get<std::string>());
    if (notice_read_sync::validNoticeKey(key) && !list.contains(key)) list << key;
  }
  return list;
}

void NoticeReadSync::store(Json record) { section.write(state.uid(), std::move(record)); }

bool NoticeReadSync::contains(const QString& key) const {
  if (state.uid() < 1) return false;
  return keys(data(), "read").contains(key);
}

// Queues only keys not yet in the read list, so confirming twice sends nothing twice. Only reply
// and vote keys can enter the site queue, and only when `website` is set.
void NoticeReadSync::confirm(const QStringList& given, bool website) {
  if (state.uid() < 1) return;
  Json record = data();
  QStringList read = keys(record, "read");
  QStringList pending = keys(record, "pending");
  QStringList site = keys(record, "site");
  QStringList fresh;
  for (const QString& key : given)
    if (notice_read_sync::validNoticeKey(key) && !read.contains(key) && !fresh.contains(key)) fresh << key;
  if (!fresh.isEmpty()) {
    addBounded(read, fresh);
    addBounded(pending, fresh);
    if (website) {
      QStringList marks;
      for (const QString& key : fresh)
        if (key.startsWith(QLatin1String("reply:")) || key.startsWith(QLatin1String("vote:"))) marks << key;
      addBounded(site, marks);
    }
    record["read"] = toJson(read);
    record["pending"] = toJson(pending);
    record["site"] = toJson(site);
    store(std::move(record));
  }
  // Called even when nothing was fresh, and with the whole read list, so the receiver must accept
  // keys it has already marked.
  if (applyReads) applyReads(read);
}

// Callers of the same uid and generation, say "42:3", share one run and wait for its end; another
// sign-in starts its own.
QCoro::Task<> NoticeReadSync::sync() {
  const QString key = QString::number(state.uid()) + QLatin1Char(':') + QString::number(state.generation());
  if (flight && flightKey == key) {
    const std::shared_ptr<Completion> joined = flight;
    co_await wait(joined);
    co_return;
  }
  const auto mine = std::make_shared<Completion>();
  flight = mine;
  flightKey = key;
  QPointer<NoticeReadSync> self(this);
  std::exception_ptr failure;
  try {
    co_await runSync();
  } catch (...) {
    failure = std::current_exception();
  }
  // Clears the slot only if a newer run has not taken it, and before finish, so a resumed waiter
  // that calls sync again starts afresh.
  if (self && self->flight == mine) self->flight.reset();
  mine->finish(failure);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> NoticeReadSync::runSync() {
  QPointer<NoticeReadSync> self(this);
  Session* app = &state;
  const AccountGuard guard(app);
  if (guard.uid() < 1) co_return;
  auto unchanged = [&] { return self && guard.holds(); };

  // A site failure is held back so that the other action and the service still get their turn; it
  // is rethrown at the very end.
  std::exception_ptr siteFailure;
  static const QStringList actions{QStringLiteral("reply"), QStringLiteral("vote")};
  for (const QString& action : actions) {
    const QString prefix = action + QLatin1Char(':');
    QStringList batch;
    for (const QString& key : keys(data(), "site")) {
      if (!key.startsWith(prefix)) continue;
      batch << key;
      if (batch.size() == notice_read_sync::siteBatch) break;
    }
    if (batch.isEmpty()) continue;
    Json ids = Json::array();
    // Strips the prefix for the site: "reply:a1" is sent as "a1".
    for (const QString& key : batch) ids.push_back(key.mid(prefix.size()).toStdString());
    Json body = Json::object();
    body["ids"] = ids;
    body["action"] = action.toStdString();
    try {
      co_await app->site().request(QStringLiteral("user/makeNotificationAsRead"), true, std::move(body));
    } catch (...) {
      if (!siteFailure) siteFailure = std::current_exception();
      if (!unchanged()) co_return;
      continue;
    }
    if (!unchanged()) co_return;
    // Loaded again after the request: keys confirmed meanwhile must survive, so only the batch
    // just sent is removed. The account check has to come first, because data and store use the
    // current uid.
    Json record = data();
    QStringList site = keys(record, "site");
    for (const QString& key : batch) site.removeAll(key);
    record["site"] = toJson(site);
    store(std::move(record));
  }

  if (app->verified()) {
    // One batch goes out per run; what is left stays pending for a later sync.
    QStringList out = keys(data(), "pending").mid(0, notice_read_sync::serviceBatch);
    if (!out.isEmpty()) {
      Json body = Json::object();
      body["keys"] = toJson(out);
      try {
        co_await app->social(QStringLiteral("/dm/v1/notice-reads"), std::move(body));
      } catch (...) {
        if (!unchanged()) co_return;  // another account: nothing more, quietly
        throw;
      }
      if (!unchanged()) co_return;
      Json record = data();
      QStringList pending = keys(record, "pending");
      for (const QString& key : out) pending.removeAll(key);
      record["pending"] = toJson(pending);
      store(std::move(record));
    }
    Json answer;
    try {
      answer = co_await app->social(QStringLiteral("/dm/v1/notice-reads"));
    } catch (...) {
      if (!unchanged()) co_return;
      throw;
    }
    if (!unchanged()) co_return;
    Json record = data();
    QStringList read = keys(record, "read");
    QStringList pulled = keys(answer, "keys");
    // Pulled keys join the read list but not the pending one, since the service already has them.
    addBounded(read, pulled);
    record["read"] = toJson(read);
    store(std::move(record));
    if (applyReads) applyReads(read);
  }
  if (siteFailure) std::rethrow_exception(siteFailure);
}
