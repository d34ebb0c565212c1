/*
 * Lists one page of records at a time and turns a chosen row into a reference block or a poll
 * form. open() fixes the kind of list and the session generation, which loading, inserting and
 * editing then compare with the site's current one. Loads are numbered so that a late answer
 * cannot overwrite a newer one. At most one poll form is current; a closed one is kept as retired
 * until another replaces it or this object goes.
 */
#include "pages/authoring/dialogs/reference_dialog_state.h"

#include "core/diagnostics/zone.h"
#include "core/editor/editor_extra_rules.h"
#include "core/editor/editor_references.h"
#include "core/net/api.h"
#include "core/net/site_api.h"

namespace refs = editor_references;

ReferenceDialogState::ReferenceDialogState(QObject* parent) : EditorDialogState(parent) {
  // Read at each call and not copied, so the one model, built before open(), titles both kinds of
  // rows correctly.
  const auto lotteryMode = [this] { return lotteries; };
  model = std::make_unique<RecordListModel>(QList<RecordListModel::Role>{
      {"title", [lotteryMode](const Json& row) { return QVariant(refs::rowTitle(row, lotteryMode())); }},
      {"subtitle",
       [lotteryMode](const Json& row) { return QVariant(refs::rowSubtitle(row, lotteryMode())); }}});
}

// An answer still under way is dropped.
ReferenceDialogState::~ReferenceDialogState() { ++request; }

QString ReferenceDialogState::heading() const {
  return lotteries ? QStringLiteral("插入抽奖") : QStringLiteral("插入我的投票");
}

void ReferenceDialogState::setSearch(const QString& value) {
  if (searchText == value) return;
  searchText = value;
  Q_EMIT changed();
}

SiteApi* ReferenceDialogState::site() const {
  return editor() && editor()->appState() ? &editor()->appState()->site() : nullptr;
}

// A missing editor or site counts as a changed session, so callers that pass this check may use
// site() directly.
bool ReferenceDialogState::sessionChanged() const { return !site() || site()->jarGeneration() != generation; }

bool ReferenceDialogState::canEditPolls() const {
  const AppState* app = editor() ? editor()->appState() : nullptr;
  return !lotteries && app && app->user() &&
         editor_extra_rules::extraNamed(*app->user(), "permissions", QStringLiteral("edit_polls"));
}

void ReferenceDialogState::open(const QVariantMap& option) {
  lotteries = option.value(QStringLiteral("lottery")).toBool();
  capture();
  if (site()) generation = site()->jarGeneration();
  current = 1;
  Q_EMIT changed();
  startLoad();
}

void ReferenceDialogState::startLoad() { zone::detach(load()); }

void ReferenceDialogState::submitSearch() {
  // A new search may have fewer pages, so it starts at the first. Unlike paging it may start
  // during a load, whose answer is then outdated.
  current = 1;
  startLoad();
}

void ReferenceDialogState::previousPage() {
  if (isLoading || current <= 1) return;
  --current;
  startLoad();
}

void ReferenceDialogState::nextPage() {
  if (isLoading || current >= pageCount) return;
  ++current;
  startLoad();
}

QCoro::Task<> ReferenceDialogState::load() {
  if (sessionChanged()) {
    isLoading = false;
    setError(refs::accountSwitched);
    Q_EMIT changed();
    co_return;
  }
  QPointer<ReferenceDialogState> self(this);
  // If load 5 starts while load 4 waits, the answer to 4 no longer matches and is dropped without
  // touching the rows, the error or the loading flag.
  const quint64 mine = ++request;
  isLoading = true;
  setError({});
  Q_EMIT changed();
  const auto user = editor()->appState()->user();
  // Without a user the list is requested with id 0.
  const qint64 uid = user ? api::number(api::member(*user, "id")) : 0;
  const Json params = refs::listParameters(lotteries, uid, current, searchText);
  // The pointer is tested first, since the other two tests read members of an object that may be
  // gone after the await.
  const auto applies = [&] { return self && self->request == mine && !self->sessionChanged(); };
  try {
    auto reading = site()->get(refs::listPath(lotteries), params);
    const Json answer = co_await std::move(reading);
    if (!applies()) co_return;
    const refs::ListPage read = refs::readList(answer);
    model->reset(read.rows);
    pageCount = read.pages;
    isLoading = false;
    Q_EMIT changed();
  } catch (...) {
    if (!applies()) co_return;
    isLoading = false;
    setError(api::failureText(std::current_exception()));
    Q_EMIT changed();
  }
}

void ReferenceDialogState::insert(int row) {
  if (row < 0 || row >= model->count()) return;
  if (sessionChanged()) return setError(refs::accountSwitched);
  const qint64 id = api::number(api::member(model->records()[size_t(row)], "id"));
  // The reference is built before close(), while the row and the list kind are at hand.
  const QString block =
      editor_extra_rules::extraReference(lotteries ? QStringLiteral("lottery") : QStringLiteral("poll"), id);
  close();
  insertResult(block, true);
}

void ReferenceDialogState::edit(int row) {
  if (lotteries || pollState) return;
  zone::detach(editNow(row));
}

QCoro::Task<> ReferenceDialogState::editNow(int row) {
  if (sessionChanged()) {
    setError(refs::accountSwitched);
    co_return;
  }
  QPointer<ReferenceDialogState> self(this);
  std::optional<Json> poll;
  if (row >= 0) {
    // A negative row skips the reading and leaves the poll empty, which makes the form a new poll.
    if (row >= model->count()) co_return;
    Json params = Json::object();
    params["id"] = api::member(model->records()[size_t(row)], "id");
    try {
      auto reading = site()->get(QStringLiteral("poll/info"), params);
      const Json answer = co_await std::move(reading);
      if (!self) co_return;
      poll = api::object(api::member(answer, "data"));
    } catch (...) {
      if (self) self->setError(api::failureText(std::current_exception()));
      co_return;
    }
  }
  // Checked again after the await: two edits can be under way together, because pollState is set
  // only below. The first to finish opens its form and the other ends here.
  if (!self || pollState) co_return;
  if (sessionChanged()) {
    setError(refs::accountSwitched);
    co_return;
  }
  pollState = new PollDialogState(editor(), poll, generation, this);
  // A saved poll may have a new title or be a new row, so the current page is read again.
  connect(pollState, &PollDialogState::saved, this, [this] { startLoad(); });
  Q_EMIT pollChanged();
}

void ReferenceDialogState::closePoll() {
  if (!pollState) return;
  // The closing view may still read the state during its exit transition: it goes with the next
  // poll dialog, or with this one.
  if (retired) retired->deleteLater();
  // pollState is cleared before dismiss() emits, so a closePoll() called from that signal returns
  // at once.
  retired = pollState;
  pollState = nullptr;
  retired->dismiss();
  Q_EMIT pollChanged();
}
