/*
 * Loads one lottery for the signed-in user, turns its JSON into the texts the card binds to, and
 * runs the two requests behind the card's button. A change of lottery or account empties `current`
 * and starts load(), which raises `counter`. Each coroutine keeps the counter and user it began
 * with and asks live() after a wait before it touches the card. `isBusy` keeps participate() and
 * winners() from overlapping, and the getters derive their values from `current` at each call.
 */
#include "ui/reader/article_lottery_state.h"

#include "core/diagnostics/zone.h"
#include "core/html/dom.h"
#include "core/net/api.h"
#include "core/net/site_api.h"
#include "core/reader/article_lottery.h"
#include "core/state/app_state.h"
#include "ui/shared_actions.h"

namespace {

// A missing key, or an `info` that is no object, gives a null Json, so lookups can be chained on
// partial answers.
Json field(const Json& info, const char* key) {
  return info.is_object() && info.contains(key) ? info[key] : Json();
}

// An address that api::safeExternal() refuses becomes an empty string, so the card gets no picture
// address instead of a refused one.
QString openable(const Json& value) {
  const QString address = api::text(value);
  return api::safeExternal(address) ? address : QString();
}

}  // namespace

// The default dialogs read `context` when they are called, not here, because the view is set only
// after construction.
ArticleLotteryState::ArticleLotteryState(QObject* parent)
    : QObject(parent),
      now([] { return QDateTime::currentDateTimeUtc(); }),
      ask([this](QString title, QString body, QString action) {
        return shared::confirm(context, std::move(title), std::move(body), std::move(action));
      }),
      tell([this](const QString& text) { shared::message(context, text); }) {}

void ArticleLotteryState::setLotteryId(qint64 value) {
  if (id == value) return;
  id = value;
  current = Json::object();
  isBusy = false;
  Q_EMIT changed();
  if (state) load();
}

void ArticleLotteryState::setAppState(AppState* value) {
  if (state == value) return;
  // Without this the former state's signals would go on triggering account checks here.
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  if (state) connect(state, &AppState::changed, this, &ArticleLotteryState::accountMaybeChanged);
  uid = -1;  // a new state is a new account
  accountMaybeChanged();
}

// AppState::changed may fire for other reasons, so only a different uid drops the info and loads
// again.
void ArticleLotteryState::accountMaybeChanged() {
  if (!state) return;
  const qint64 signedIn = state->uid();
  if (signedIn == uid) return;
  uid = signedIn;
  current = Json::object();
  isBusy = false;
  if (id > 0) load();
  Q_EMIT changed();
}

// Tells whether a coroutine's result still counts: if load 4 began while load 3 waited, the answer
// of 3 is dropped. It reads members, so callers test their QPointer first.
bool ArticleLotteryState::live(int number, qint64 who) const {
  return number == counter && state && state->uid() == who;
}

QCoro::Task<Json> ArticleLotteryState::fetchInfo(qint64 who) {
  Json params = Json::object();
  params["id"] = id;
  // Whether the user has taken part is asked for only when someone is signed in.
  if (who > 0) params["include"] = "participated";
  QPointer<AppState> app(state);
  const Json answer =
      co_await app->site().request(QStringLiteral("lottery/info"), true, std::nullopt, params);
  co_return api::object(field(answer, "data"));
}

// Keeps the info already shown while the new answer is on its way; raising the counter makes every
// earlier request stale.
void ArticleLotteryState::load() {
  if (!state || id < 1) return;
  ++counter;
  isLoading = true;
  failure.clear();
  Q_EMIT changed();
  zone::detach(loading(counter, uid));
}

QCoro::Task<> ArticleLotteryState::loading(int number, qint64 who) {
  // The object may be destroyed during the wait; the pointer then turns null and nothing of it is
  // touched.
  QPointer<ArticleLotteryState> self(this);
  try {
    Json fresh = co_await fetchInfo(who);
    // A superseded load leaves `isLoading` alone, since the flag now belongs to the newer one.
    if (!self || !self->live(number, who)) co_return;
    // An answer about another lottery is treated like a failed request.
    if (api::number(field(fresh, "id")) != self->id) throw ApiFailure(500, QString());
    self->current = std::move(fresh);
  } catch (...) {
    if (self && self->live(number, who)) self->failure = QStringLiteral("抽奖信息暂时无法加载，请重试");
  }
  if (self && self->live(number, who)) {
    self->isLoading = false;
    Q_EMIT self->changed();
  }
}

void ArticleLotteryState::press() {
  if (published())
    zone::detach(winners());
  else
    zone::detach(participate());
}

// Fetches fresh info, asks the user, sends the entry and marks it locally. A failure is settled
// after the try block: once the entry was sent, the info is read again to learn whether it
// counted.
QCoro::Task<> ArticleLotteryState::participate() {
  if (isBusy || isLoading || !state) co_return;
  if (uid <= 0) {
    tell(QStringLiteral("登录后才可以参与抽奖"));
    co_return;
  }
  QPointer<ArticleLotteryState> self(this);
  // Taken before the first wait; a reload or a change of account makes them stale, and the
  // remaining steps are skipped.
  const int number = counter;
  const qint64 who = uid;
  isBusy = true;
  Q_EMIT changed();
  bool asking = false;  // the participate request itself is under way
  bool failed = false;
  try {
    Json fresh = co_await fetchInfo(who);
    if (self && self->live(number, who)) {
      if (api::number(field(fresh, "id")) != self->id) throw ApiFailure(500, QString());
      self->current = fresh;
      Q_EMIT self->changed();
      if (article_lottery::lotteryCanEnter(fresh, self->now())) {
        auto asked = self->ask(QStringLiteral("参与抽奖？"), article_lottery::confirmationText(fresh),
                               QStringLiteral("确认参与"));
        const bool yes = co_await std::move(asked);
        // Checked a second time because the dialog can stay open past the end of the lottery.
        if (yes && self && self->live(number, who) && article_lottery::lotteryCanEnter(fresh, self->now())) {
          Json body = Json::object();
          body["id"] = QString::number(self->id).toStdString();
          asking = true;
          QPointer<AppState> app(self->state);
          co_await app->site().request(QStringLiteral("lottery/participate"), true, body);
          if (self && self->live(number, who)) {
            // Sets the flag on a copy of the current info, so the card shows the entry without
            // another request.
            Json marked = self->current;
            marked["participated"] = true;
            self->current = std::move(marked);
            self->tell(QStringLiteral("参与成功"));
          }
        }
      }
    }
  } catch (...) {
    // C++ allows no co_await inside a catch handler, so the failure is only noted here and handled
    // below.
    failed = true;
  }
  if (failed && self && self->live(number, who)) {
    if (asking) {
      // The entry may have been recorded although the answer was lost: the site's state decides.
      Json again;
      try {
        again = co_await self->fetchInfo(who);
      } catch (...) {
      }
      if (self && self->live(number, who) && api::number(field(again, "id")) == self->id)
        self->current = again;
    }
    // The flag comes from the info just read again or, if that failed, from what was held before.
    if (self && self->live(number, who))
      self->tell(article_lottery::flag(self->current, "participated")
                     ? QStringLiteral("官网已确认参与成功")
                     : QStringLiteral("操作结果暂未确认，请刷新抽奖状态后再试"));
  }
  if (self) {
    self->isBusy = false;
    Q_EMIT self->changed();
  }
}

// Does not raise the counter, so a load started meanwhile makes this answer stale and no dialog
// text is sent.
QCoro::Task<> ArticleLotteryState::winners() {
  if (isBusy || !state) co_return;
  QPointer<ArticleLotteryState> self(this);
  const int number = counter;
  const qint64 who = uid;
  isBusy = true;
  Q_EMIT changed();
  try {
    Json params = Json::object();
    params["id"] = id;
    params["all"] = 1;
    params["with[0]"] = "user";
    params["include"] = "user";
    QPointer<AppState> app(state);
    const Json answer =
        co_await app->site().request(QStringLiteral("lottery/winners"), true, std::nullopt, params);
    if (self && self->live(number, who))
      Q_EMIT self->winnersShown(article_lottery::winnersText(self->current, field(answer, "data")));
  } catch (...) {
    if (self && self->live(number, who)) self->tell(QStringLiteral("中奖结果暂时无法加载，请稍后重试"));
  }
  if (self) {
    self->isBusy = false;
    Q_EMIT self->changed();
  }
}

bool ArticleLotteryState::published() const { return article_lottery::flag(current, "is_published"); }
bool ArticleLotteryState::participated() const { return article_lottery::flag(current, "participated"); }

QString ArticleLotteryState::name() const {
  return api::text(field(current, "name"), QStringLiteral("抽奖活动"));
}
QString ArticleLotteryState::background() const { return openable(field(current, "background")); }

// Reduces the markup to its plain text; markup that cannot be parsed gives an empty description
// instead of an error.
QString ArticleLotteryState::description() const {
  const QString markup = api::text(field(current, "description"));
  if (markup.isEmpty()) return QString();
  try {
    return html::parseFragment(markup)->textContent().trimmed();
  } catch (...) {
    return QString();
  }
}

QVariantList ArticleLotteryState::prizes() const {
  QVariantList out;
  for (const Json& prize : api::rows(field(current, "prizes"))) {
    const Json count = field(prize, "count");
    qint64 n = api::number(count);
    // The count may come as a string: " 3 " gives 3, and one that is no whole number gives 0.
    if (count.is_string()) n = QString::fromStdString(count.get<std::string>()).trimmed().toLongLong();
    out << QVariantMap{
        {"name", api::text(field(prize, "name"))}, {"image", openable(field(prize, "image"))}, {"count", n}};
  }
  return out;
}

QString ArticleLotteryState::countLine() const {
  return QString::number(api::number(field(current, "participant_count"))) + QStringLiteral(" 人参与 · ") +
         QString::number(api::number(field(current, "point"))) + QStringLiteral(" 积分");
}

QString ArticleLotteryState::deadline() const {
  const QString end = api::text(field(current, "end_at"));
  return end.isEmpty() ? QString() : QStringLiteral("截止：") + end;
}

QString ArticleLotteryState::stateLine() const {
  // One reading of the clock serves both tests, so they cannot disagree about the moment.
  const QDateTime at = now();
  if (article_lottery::notStarted(current, at))
    return QStringLiteral("尚未开始 · ") + api::text(field(current, "start_at"));
  if (article_lottery::ended(current, at) && !published())
    return QStringLiteral("抽奖已结束，请等待开奖结果");
  return QString();
}

// The order decides: a published lottery offers its winners even to someone who took part, while
// buttonIcon() still gives the check mark.
QString ArticleLotteryState::buttonText() const {
  if (isBusy) return QStringLiteral("正在确认…");
  if (published()) return QStringLiteral("查看中奖用户");
  if (participated()) return QStringLiteral("已参与");
  return QStringLiteral("参与抽奖");
}

QString ArticleLotteryState::buttonIcon() const {
  return participated() ? QStringLiteral("check") : QStringLiteral("redeem");
}

bool ArticleLotteryState::buttonEnabled() const {
  if (isBusy) return false;
  // Winners can be viewed whatever the dates say; the time limits apply only to taking part.
  if (published()) return true;
  return article_lottery::lotteryCanEnter(current, now());
}
