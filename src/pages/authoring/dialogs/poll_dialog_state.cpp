/*
 * Holds the form of one poll and sends it to the site, with uploads and the save running as
 * detached coroutines. Both outlive the call that starts them, so after each await they check that
 * the object still exists and that dismiss() has not closed it before touching any state. The
 * options and their keys are parallel lists that must grow and shrink together. A successful save
 * emits saved() but does not close the state; that is left to dismiss().
 */
#include "pages/authoring/dialogs/poll_dialog_state.h"

#include "core/diagnostics/zone.h"
#include "core/editor/editor_extra_rules.h"
#include "core/net/api.h"
#include "core/net/site_api.h"

PollDialogState::PollDialogState(PostEditorState* editor, std::optional<Json> poll, qint64 accountGeneration,
                                 QObject* parent)
    : QObject(parent),
      editor(editor),
      generation(accountGeneration),
      form(editor_references::pollForm(poll)) {
  // Keys come from a counter and are not reused: after options 0, 1, 2 lose key 1, the next added
  // option gets 3.
  for (qsizetype i = 0; i < form.options.size(); ++i) keys << nextKey++;
}

PollDialogState::~PollDialogState() = default;

void PollDialogState::set(QString& field, const QString& value) {
  if (field == value) return;
  field = value;
  Q_EMIT changed();
}

void PollDialogState::setError(const QString& text) {
  errorLine = text;
  Q_EMIT changed();
}

void PollDialogState::setImages(bool on) {
  if (form.images == on) return;
  form.images = on;
  Q_EMIT changed();
}

void PollDialogState::setMulti(bool on) {
  if (form.multi == on) return;
  form.multi = on;
  Q_EMIT changed();
}

QVariantList PollDialogState::optionList() const {
  QVariantList options;
  for (const auto& option : form.options)
    options << QVariantMap{{QStringLiteral("text"), option.text}, {QStringLiteral("image"), option.image}};
  return options;
}

void PollDialogState::addOption() {
  if (isSaving) return;
  form.options.append(editor_references::PollOption{});
  keys << nextKey++;
  Q_EMIT changed();
}

// The options are frozen during a save, and the last two cannot be removed.
void PollDialogState::removeOption(int index) {
  if (isSaving || !canRemoveOption() || index < 0 || index >= form.options.size()) return;
  form.options.removeAt(index);
  keys.removeAt(index);
  Q_EMIT changed();
}

void PollDialogState::setOptionText(int index, const QString& value) {
  if (index >= 0 && index < form.options.size()) set(form.options[index].text, value);
}

void PollDialogState::setOptionImage(int index, const QString& value) {
  if (index >= 0 && index < form.options.size()) set(form.options[index].image, value);
}

int PollDialogState::indexOf(quint64 key) const { return int(keys.indexOf(key)); }

void PollDialogState::uploadOptionImage(int index) {
  if (!editor || index < 0 || index >= keys.size()) return;
  // The key is passed on instead of the index, which may point at another option by the time the
  // upload ends.
  zone::detach(upload(keys[index]));
}

QCoro::Task<> PollDialogState::upload(quint64 key) {
  QPointer<PollDialogState> self(this);
  QPointer<PostEditorState> target(editor);
  std::optional<QString> address;
  try {
    auto uploading = target->uploadForDialog();
    address = co_await std::move(uploading);
  } catch (...) {
    if (self && !self->closed) self->setError(api::failureText(std::current_exception()));
    co_return;
  }
  if (!self || closed || !address || address->isEmpty()) co_return;
  // With keys 0, 1, 2 and an upload for key 2, removing the middle option makes the index 1. If
  // the option itself was removed, the index is -1 and the address is dropped.
  if (const int index = indexOf(key); index >= 0) setOptionImage(index, *address);
}

void PollDialogState::save() {
  if (!isSaving) zone::detach(saveNow());
}

QCoro::Task<> PollDialogState::saveNow() {
  QPointer<PollDialogState> self(this);
  AppState* app = editor ? editor->appState() : nullptr;
  // A changed generation means another site session, under which this form must not be saved.
  if (!app || app->site().jarGeneration() != generation) {
    setError(editor_references::accountSwitched);
    co_return;
  }
  if (!app->user() ||
      !editor_extra_rules::extraNamed(*app->user(), "permissions", QStringLiteral("edit_polls"))) {
    setError(QStringLiteral("此账号没有编辑投票权限"));
    co_return;
  }
  Json payload;
  try {
    // Built before the request, so edits made while it is under way do not alter what is sent. A
    // form that cannot be turned into a payload ends here with its error shown.
    payload = editor_extra_rules::extraPollPayload(editor_references::rawPoll(form));
  } catch (...) {
    setError(api::failureText(std::current_exception()));
    co_return;
  }
  // Set before the await so that save() ignores further calls until this one ends.
  isSaving = true;
  errorLine.clear();
  Q_EMIT changed();
  try {
    const QString path = creating() ? QStringLiteral("poll/create") : QStringLiteral("poll/update");
    auto sending = app->site().request(path, true, payload);
    co_await std::move(sending);
  } catch (...) {
    if (!self || self->closed) co_return;
    isSaving = false;
    setError(api::failureText(std::current_exception()));
    co_return;
  }
  if (!self || closed) co_return;
  isSaving = false;
  Q_EMIT changed();
  Q_EMIT saved();
}

void PollDialogState::dismiss() {
  if (closed) return;
  // Set before the signal, so a repeated call emits nothing and coroutines still waiting stop when
  // they resume.
  closed = true;
  Q_EMIT dismissed();
}
