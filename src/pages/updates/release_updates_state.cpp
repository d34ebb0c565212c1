#include "release_updates_state.h"

#include "base/completion.h"
#include "base/failure.h"
#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"

ReleaseUpdatesState::ReleaseUpdatesState(QObject* parent) : updates::UpdateView(parent) {}

// Open questions, and answers not yet delivered, end as "no", so the flows waiting on them stop
// here and never go on into a view that is being torn down.
ReleaseUpdatesState::~ReleaseUpdatesState() {
  for (Question* question : {&offer, &confirmation}) {
    question->answer = false;
    if (question->done) std::exchange(question->done, nullptr)->finish();
  }
}

void ReleaseUpdatesState::setAppState(AppState* next) {
  if (next == application) return;
  application = next;
  Q_EMIT stateChanged();
}

AppState* ReleaseUpdatesState::appState() const { return application.data(); }

void ReleaseUpdatesState::offerStartupUpdate() {
  auto run = [](QPointer<updates::UpdateView> view, QPointer<AppState> state) -> QCoro::Task<> {
    try {
      co_await updates::offerStartupUpdate(view, state.data());
    } catch (...) {
    }
  };
  zone::detach(run(this, application));
}

void ReleaseUpdatesState::checkNow() {
  auto run = [](QPointer<ReleaseUpdatesState> self) -> QCoro::Task<> {
    try {
      co_await updates::checkClientUpdate(self.data());
    } catch (const ApiFailure& failure) {
      if (self) self->showMessage(failure.message());
    }
  };
  zone::detach(run(this));
}

void ReleaseUpdatesState::showMessage(const QString& text) { Q_EMIT message(text); }

QCoro::Task<bool> ReleaseUpdatesState::ask(Question& question) {
  // One dialog at a time: a second flow asking while the first still waits for its answer (a
  // check started twice) stops here; taking over the dialog would leave the first waiting forever.
  if (question.open) co_return false;
  QPointer<ReleaseUpdatesState> self(this);
  auto done = std::make_shared<Completion>();
  question.done = done;
  question.answer = false;
  question.open = true;
  Q_EMIT changed();
  co_await wait(done);
  co_return self&& question.answer;
}

void ReleaseUpdatesState::answer(Question& question, bool yes) {
  if (!question.done || !question.open) return;
  question.answer = yes;
  question.open = false;
  Q_EMIT changed();
  // Resumed from the event loop, never inside the dialog's own handler. Until then the question
  // keeps its completion, so a view that goes first still ends the flow.
  auto done = question.done;
  QMetaObject::invokeMethod(
      this,
      [&question, done] {
        if (question.done == done) question.done = nullptr;
        done->finish();
      },
      Qt::QueuedConnection);
}

void ReleaseUpdatesState::answerOffer(bool yes) { answer(offer, yes); }
void ReleaseUpdatesState::answerConfirm(bool yes) { answer(confirmation, yes); }

QCoro::Task<bool> ReleaseUpdatesState::offerRelease(QString title, QString notes) {
  offer.title = title;
  offer.text = notes;
  co_return co_await ask(offer);
}

QCoro::Task<bool> ReleaseUpdatesState::confirm(QString title, QString message, QString label) {
  confirmation.title = title;
  confirmation.text = message;
  confirmation.label = label;
  co_return co_await ask(confirmation);
}

QCoro::Task<std::optional<QString>> ReleaseUpdatesState::downloadRelease(Json release, QString directory) {
  QPointer<ReleaseUpdatesState> self(this);
  if (progress) progress->deleteLater();
  progress = new DownloadUpdateState(std::move(release), std::move(directory), downloadTimeouts, this);
  QPointer<DownloadUpdateState> shown(progress);
  Q_EMIT changed();
  const std::optional<QString> file = co_await progress->result();
  if (self && shown && self->progress == shown) {
    self->progress = nullptr;
    shown->deleteLater();
    Q_EMIT self->changed();
  }
  co_return file;
}
