/*
 * Runs the poll cycle on a timer and turns results into kept notices, a banner or a system
 * notification. A cycle sends pending reads, then runs one sourceStep for each wanted source,
 * which advances that source's stored cursor. Confirmed reads go to the read sync, which answers
 * through applyReads. Poll work that crosses a co_await holds a QPointer and a captured guard, so
 * results arriving after a pause, a switch change or another sign-in are dropped. syncSystem
 * carries switches and cursors to the host and brings back a clicked notification.
 */
#include "core/notices/in_app_notices.h"

#include <algorithm>

#include "base/failure.h"
#include "base/iso_time.h"
#include "core/checkin/checkin_receipts.h"
#include "core/diagnostics/zone.h"
#include "core/net/service_api.h"
#include "core/notices/notice_kinds.h"
#include "core/notices/notice_read_sync.h"
#include "core/notices/system_notices.h"
#include "core/state/account_guard.h"
#include "core/state/app_state_values.h"
#include "core/state/session.h"

namespace {

const char* const preferencesKey = "inAppNoticePrefs";
const char* const seenKey = "inAppNoticeSeen";

QVariantMap notSupported() {
  return QVariantMap{{QStringLiteral("supported"), false}, {QStringLiteral("granted"), false}};
}

// The host's map values, read as the lenient JSON readers read numbers and texts.
qint64 variantNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return value.toLongLong();
    case QMetaType::Double:
      return api::number(Json(value.toDouble()));
    case QMetaType::QString:
      return api::number(Json(value.toString().toStdString()));
    default:
      // A missing or unexpected value becomes 0, which syncSystem refuses as an owner because it
      // asks for a uid above 0.
      return 0;
  }
}

QString variantText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

// Runs a step whose failure nobody waits for (the poll timer's cycles).
QCoro::Task<> quietly(QCoro::Task<> step) {
  // The task is held by value in this coroutine's frame until it ends; awaiting it rethrows its
  // failure here, where it stops.
  try {
    co_await step;
  } catch (...) {
  }
}

}  // namespace

InAppNotices::InAppNotices(Session& session, SiteReads& reads, Preferences& preferences,
                           std::function<CheckinReceipts&()> checkinReceipts, QObject* parent)
    : QObject(parent),
      state(session),
      siteReads(reads),
      settings(preferences),
      preferencesSection(preferences, preferencesKey),
      seenSection(preferences, seenKey),
      receipts(std::move(checkinReceipts)),
      bridge(std::make_unique<SystemNotices>(session.service().origin())) {
  QPointer<InAppNotices> self(this);
  // A clicked system notification: the host calls "opened" and the next sync takes it.
  bridge->setOnOpen([self] {
    if (self) zone::detach(self->syncSystem());
  });
  connect(&pollTimer, &QTimer::timeout, this, &InAppNotices::onPollTimer);
}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// deleting them needs the full definitions.
InAppNotices::~InAppNotices() = default;

// Creates the read sync on first use. Its callback also fires inside confirm, so applyReads runs
// in the middle of read, readAll and add.
NoticeReadSync& InAppNotices::readSync() {
  if (!reads) {
    QPointer<InAppNotices> self(this);
    reads = std::make_unique<NoticeReadSync>(state, settings, [self](const QStringList& keys) {
      if (self) self->applyReads(keys);
    });
  }
  return *reads;
}

// ---- switches and cursors ---------------------------------------------------------------------

Json InAppNotices::preferences() const { return preferencesSection.record(state.uid()); }

QVariantMap InAppNotices::preferenceMap() const { return state_values::toVariant(preferences()).toMap(); }

bool InAppNotices::enabled(const QString& key) const { return notice_kinds::isOn(preferences(), key); }
bool InAppNotices::enabledAll() const { return enabled(QStringLiteral("enabled")); }
bool InAppNotices::systemEnabled() const { return enabledAll() && enabled(QStringLiteral("system")); }
bool InAppNotices::showPreview() const { return enabled(QStringLiteral("preview")); }

Json InAppNotices::seenState() const { return seenSection.record(state.uid()); }

void InAppNotices::storeState(Json seen) { seenSection.write(state.uid(), std::move(seen)); }

void InAppNotices::storePreferences(Json value) { preferencesSection.write(state.uid(), std::move(value)); }

// ---- guards -----------------------------------------------------------------------------------

InAppNotices::Guard InAppNotices::capture() const {
  return {state.uid(), state.generation(), noticeGeneration};
}

bool InAppNotices::canPoll() const { return inForeground || systemEnabled(); }

// Decides whether a polled result may still be applied. The notice generation is raised by pause,
// clear and setPreference: a cycle captured at 4 is refused once pause has made it 5, even if the
// same account is soon in front again.
bool InAppNotices::valid(const Guard& guard) const {
  return canPoll() && enabledAll() && guard.uid > 0 && guard.uid == state.uid() &&
         guard.account == state.generation() && guard.notices == noticeGeneration;
}

QDateTime InAppNotices::now() const { return state.currentTime(); }

// ---- lifecycle --------------------------------------------------------------------------------

void InAppNotices::start() {
  inForeground = true;
  zone::detach(syncSystem());
  scheduleFirstPoll();
}

// Also restarts a timer still running from the background, so a return to the front polls after
// 2000 ms, not after the rest of a 30000 ms interval.
void InAppNotices::scheduleFirstPoll() {
  pollTimer.stop();
  firstShot = true;
  pollTimer.setSingleShot(true);
  pollTimer.start(startDelayMs);
}

// The first tick is single-shot and rearms the timer as a repeating one, giving polls at about 2,
// 32 and 62 seconds after start.
void InAppNotices::onPollTimer() {
  if (firstShot) {
    firstShot = false;
    pollTimer.setSingleShot(false);
    pollTimer.start(pollIntervalMs);
  }
  zone::detach(quietly(refresh()));
}

void InAppNotices::pause(bool notifyListeners) {
  inForeground = false;
  // Outdates a cycle under way even when polling goes on in the background; the next tick may then
  // start a new one.
  ++noticeGeneration;
  // With system notifications on, cycles go on in the background.
  if (!systemEnabled()) pollTimer.stop();
  bannerNotice.reset();
  if (notifyListeners) notify();
}

// Empties what is held in memory. Stored switches and cursors stay, as they are kept per uid, and
// the raised generation keeps a late poll result from filling the lists again.
void InAppNotices::clear() {
  ++noticeGeneration;
  kept.clear();
  failed.clear();
  batches.clear();
  bannerNotice.reset();
  pendingOpenNotice.reset();
  lastCycle.reset();
  notify();
}

QCoro::Task<> InAppNotices::stopSystem() {
  co_await bridge->configure(0, false, Json::object(), Json::object());
}

void InAppNotices::setView(const QString& kind, qint64 id) {
  viewKind = kind;
  viewId = id;
}

void InAppNotices::setViewChannel(const QString& channel) { viewChannel = channel; }

// ---- the poll cycle ---------------------------------------------------------------------------

QCoro::Task<> InAppNotices::refresh() {
  // refreshing holds the notice generation of the running cycle, or -1 for none. A second call in
  // the same generation returns at once; after a pause, a new cycle may start beside the outdated
  // one.
  if (!canPoll() || !enabledAll() || state.uid() < 1 || refreshing == noticeGeneration) co_return;
  const Guard guard = capture();
  refreshing = guard.notices;
  QPointer<InAppNotices> self(this);
  std::exception_ptr failure;
  try {
    // A failed read sync is recorded in failed and not thrown, so the sources are still polled; a
    // throwing persist does end the cycle.
    co_await sendReads();
    if (self && self->valid(guard)) {
      // QCoro tasks start when created, so the fetches already overlap and the loop only waits for
      // them in turn. One failing source does not break it, because sourceStep keeps the
      // exception.
      std::vector<QCoro::Task<>> steps = self->startSources(guard);
      for (auto& step : steps) co_await step;
      if (self && self->valid(guard)) {
        self->lastCycle = self->now();
        self->notify();
        co_await self->settings.persist();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Resets only this cycle's own marker: if a cycle of generation 4 ends after one of generation 5
  // has begun, refreshing is 5 and must stay. It comes before the rethrow so that a failed cycle
  // does not block the next.
  if (self && self->refreshing == guard.notices) self->refreshing = -1;
  if (failure) std::rethrow_exception(failure);
}

// Uses one snapshot of the switches and the verified state for the whole cycle. Private messages
// and both chat rooms need a verified account; the other sources do not.
std::vector<QCoro::Task<>> InAppNotices::startSources(const Guard& guard) {
  std::vector<QCoro::Task<>> steps;
  const Json prefs = preferences();
  const bool verified = state.verified();
  QPointer<InAppNotices> self(this);
  if (notice_kinds::sourceWanted(prefs, QStringLiteral("checkin"))) {
    steps.push_back(sourceStep(
        QStringLiteral("checkin"), [self]() { return self->fetchCheckin(); },
        [self](const Json& result, Json& seen) { self->applyCheckin(result, seen); }, guard));
  }
  for (const QString& action : {QStringLiteral("reply"), QStringLiteral("vote")}) {
    if (!notice_kinds::sourceWanted(prefs, action)) continue;
    steps.push_back(sourceStep(
        action, [self, action]() { return self->fetchSite(action); },
        [self, action](const Json& result, Json& seen) { self->siteNotices(result, seen, action); }, guard));
  }
  if (verified && notice_kinds::sourceWanted(prefs, QStringLiteral("dm"))) {
    steps.push_back(sourceStep(
        QStringLiteral("dm"), [self]() { return self->fetchConversations(); },
        [self](const Json& result, Json& seen) { self->applyConversations(result, seen); }, guard));
  }
  for (const QString& channel : {QStringLiteral("1"), QStringLiteral("2")}) {
    const QString name = QStringLiteral("chat:") + channel;
    if (!verified || !notice_kinds::sourceWanted(prefs, name)) continue;
    steps.push_back(sourceStep(
        name, [self, channel]() { return self->chatBatch(channel); },
        [self, channel](const Json& result, Json& seen) { self->applyChat(result, seen, channel); }, guard));
  }
  return steps;
}

// The arguments are taken by value because the step outlives the call that created it, and
// references to the caller's locals would dangle after a suspension.
QCoro::Task<> InAppNotices::sourceStep(QString name, Fetch fetch, Apply apply, Guard guard) {
  QPointer<InAppNotices> self(this);
  try {
    const Json result = co_await fetch();
    if (!self || !self->valid(guard)) co_return;
    // The cursors are read after the wait, with no suspension before the store. A copy taken
    // before the fetch would overwrite cursors that overlapping steps have stored meanwhile. If
    // apply throws, nothing is stored.
    Json seen = self->seenState();
    apply(result, seen);
    self->storeState(std::move(seen));
    self->failed.removeAll(name);
  } catch (...) {
    if (self && self->valid(guard) && !self->failed.contains(name)) self->failed << name;
  }
}

// ---- admission --------------------------------------------------------------------------------

bool InAppNotices::visible(const AppNotice& notice) const {
  // True when the user already has the notice's place on screen. Replies and likes fall through to
  // false, so they arrive unread here.
  if (notice.kind == QLatin1String("checkin")) return viewKind == QLatin1String("checkin");
  if (notice.kind == QLatin1String("dm")) return viewKind == QLatin1String("dm") && viewId == notice.target;
  if (notice.kind == QLatin1String("chatMention"))
    return viewKind == QLatin1String("chat") && viewChannel == notice.channel;
  return false;
}

void InAppNotices::add(AppNotice notice, bool alert) {
  if (!enabledAll() || !enabled(notice.kind)) return;
  for (const AppNotice& known : kept)
    if (known.key == notice.key) return;
  if (readSync().contains(notice.key)) notice.read = true;
  if (inForeground && visible(notice)) {
    // Set by hand because the notice is not in kept yet, so the applyReads call that confirm
    // triggers cannot reach it.
    notice.read = true;
    readSync().confirm({notice.key}, true);
    startReadsQuietly();
  }
  kept.prepend(notice);
  // Equal times keep their order, so the notice just prepended stays ahead of its equals. With the
  // newest first, the resize cuts from the old end: a 61st entry goes.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const AppNotice& a, const AppNotice& b) { return a.time > b.time; });
  if (kept.size() > keptCap) kept.resize(keptCap);
  if (!alert || notice.read) return;
  if (inForeground) {
    bannerNotice = notice;
  } else if (systemEnabled()) {
    // Without the preview switch the system gets a neutral title and body, so message text stays
    // inside the application; check-in notices show their own text either way.
    const bool own = showPreview() || notice.kind == QLatin1String("checkin");
    const QVariantMap alertMap{
        {QStringLiteral("uid"), state.uid()},
        {QStringLiteral("key"), notice.key},
        {QStringLiteral("kind"), notice.kind},
        {QStringLiteral("title"), own ? notice.title : QStringLiteral("岚帆 · 新消息")},
        {QStringLiteral("body"), own ? notice.body : QStringLiteral("你有一条新的消息，点击查看")},
        {QStringLiteral("target"), notice.target},
        {QStringLiteral("channel"), notice.channel}};
    zone::detach(quietly(bridge->show(alertMap)));
  }
}

// ---- reading ----------------------------------------------------------------------------------

int InAppNotices::unread() const {
  return int(std::count_if(kept.begin(), kept.end(), [](const AppNotice& n) { return !n.read; }));
}

// Marks the notice directly as well, because confirm returns early without a signed-in uid and
// skips keys of an invalid form, and applyReads would then miss it.
void InAppNotices::read(const QString& key) {
  for (AppNotice& notice : kept)
    if (notice.key == key) notice.read = true;
  readSync().confirm({key}, true);
  if (bannerNotice && bannerNotice->key == key) bannerNotice.reset();
  notify();
  startReadsQuietly();
}

void InAppNotices::readAll() {
  // The keys are gathered first: confirm leads to applyReads, which sets the read flags this
  // filter looks at.
  QStringList keys;
  for (const AppNotice& notice : kept)
    if (!notice.read) keys << notice.key;
  readSync().confirm(keys, true);
  for (AppNotice& notice : kept) notice.read = true;
  bannerNotice.reset();
  notify();
  startReadsQuietly();
}

// Confirms with website false, so the keys are not queued for a request to the site. Action
// "reply" with id "a1" gives "reply:a1"; with `all`, the ids come from the kept notices. The
// notices themselves are marked when confirm calls back applyReads.
void InAppNotices::confirmSiteRead(const QString& action, bool all, const QStringList& ids) {
  if (action != QLatin1String("reply") && action != QLatin1String("vote")) return;
  const QString prefix = action + QLatin1Char(':');
  QStringList keys;
  if (all) {
    for (const AppNotice& notice : kept)
      if (notice.key.startsWith(prefix)) keys << notice.key;
  } else {
    for (const QString& id : ids) keys << prefix + id;
  }
  readSync().confirm(keys, false);
  startReadsQuietly();
}

void InAppNotices::applyReads(const QStringList& keys) {
  for (AppNotice& notice : kept)
    if (keys.contains(notice.key)) notice.read = true;
  if (bannerNotice && keys.contains(bannerNotice->key)) bannerNotice.reset();
  notify();
}

void InAppNotices::dismiss() {
  bannerNotice.reset();
  notify();
}

void InAppNotices::startReadsQuietly() { zone::detach(quietly(sendReads())); }

// Guarded by the account and not by the notice generation, so a pause or a switch change does not
// stop reads from being sent.
QCoro::Task<> InAppNotices::sendReads() {
  QPointer<InAppNotices> self(this);
  const AccountGuard guard(&state);
  auto unchanged = [&] { return self && guard.holds(); };
  co_await settings.persist();
  if (!unchanged()) co_return;
  try {
    co_await self->readSync().sync();
    if (!unchanged()) co_return;
    co_await self->receipts().syncReads();
    if (!unchanged()) co_return;
    self->failed.removeAll(QStringLiteral("readSync"));
  } catch (...) {
    if (unchanged() && !self->failed.contains(QStringLiteral("readSync")))
      self->failed << QStringLiteral("readSync");
  }
  if (!unchanged()) co_return;
  self->notify();
  co_await self->settings.persist();
}

// ---- switches ---------------------------------------------------------------------------------

QCoro::Task<> InAppNotices::setPreference(QString key, bool value) {
  if (!notice_kinds::isPreferenceKey(key)) co_return;
  QPointer<InAppNotices> self(this);
  if (key == QLatin1String("system") && value) {
    // The host may answer after a sign-out and another sign-in: a grant given for one account
    // never switches system notifications on for the next.
    const AccountGuard guard(&state);
    const bool granted = co_await bridge->request();
    if (!self || !guard.holds()) co_return;
    if (!granted) throw ApiFailure(400, QStringLiteral("系统通知未授权，可在系统设置中开启"));
  }
  Json prefs = preferences();
  prefs[key.toStdString()] = value;
  storePreferences(std::move(prefs));
  // Cycles begun under the old switches stop being valid, so they cannot store a cursor again
  // after it is erased below.
  ++noticeGeneration;
  bannerNotice.reset();
  // Switching off drops the cursors the switch owns: "chatMention" erases "chat:1" and "chat:2",
  // "enabled" empties the whole record. "postReply" and "commentReply" share the "reply" cursor,
  // so either one erases it. "preview" affects only the alert text and leaves cursors alone.
  if (!value && key != QLatin1String("preview")) {
    Json seen = seenState();
    if (key == QLatin1String("enabled")) {
      seen = Json::object();
      batches.clear();
    } else {
      for (const QString& source : notice_kinds::sourcesFor(key)) {
        seen.erase(source.toStdString());
        batches.remove(source);
        failed.removeAll(source);
      }
    }
    storeState(std::move(seen));
  }
  notify();
  co_await settings.persist();
  if (!self) co_return;
  co_await self->syncSystem();
}

// ---- the host ---------------------------------------------------------------------------------

QCoro::Task<> InAppNotices::syncSystem() {
  QPointer<InAppNotices> self(this);
  QPointer<const QObject> app(state.lifetime());
  try {
    co_await bridge->configure(state.uid(), systemEnabled(), preferences(), seenState());
    if (!self) co_return;
    const QVariantMap status = co_await self->bridge->status();
    if (!self) co_return;
    self->systemStatusMap = status;
    const QVariantMap open = co_await self->bridge->takeOpen();
    if (!self || !app) co_return;
    const qint64 owner = variantNumber(open.value(QStringLiteral("uid")));
    // A click counts only for the signed-in uid, so a notification raised for an earlier account
    // is not opened under the next one.
    if (owner > 0 && owner == self->state.uid()) {
      self->pendingOpenNotice = AppNotice(
          variantText(open.value(QStringLiteral("key"))), variantText(open.value(QStringLiteral("kind"))),
          QStringLiteral("消息提醒"), QString(), variantNumber(open.value(QStringLiteral("target"))),
          variantText(open.value(QStringLiteral("channel"))), self->now());
    }
    self->notify();
  } catch (...) {
    if (!self) co_return;
    self->systemStatusMap = notSupported();
    self->notify();
  }
}

// A moved-from optional still holds a value, so the reset is what makes hasPendingOpen false and a
// second call return nothing.
std::optional<AppNotice> InAppNotices::takePendingOpen() {
  std::optional<AppNotice> taken = std::move(pendingOpenNotice);
  pendingOpenNotice.reset();
  return taken;
}

// ---- the status line --------------------------------------------------------------------------

QString InAppNotices::status() const {
  // The order sets the priority: the main switch first, then, in front only, a failed source
  // before the text for no finished cycle.
  if (!enabledAll()) return QStringLiteral("应用内提醒已关闭");
  if (inForeground) {
    if (!failed.isEmpty()) return QStringLiteral("部分提醒暂未同步，将在联网后重试");
    if (!lastCycle) return QStringLiteral("打开应用后同步新消息");
    return QStringLiteral("应用使用期间约每 30 秒检查新消息");
  }
  return systemEnabled() ? QStringLiteral("正在后台接收新消息") : QStringLiteral("应用在后台时暂停检查");
}
