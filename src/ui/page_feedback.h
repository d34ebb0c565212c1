#pragma once
// What a page's controllers say to the user and ask of them: floating messages, yes/no questions,
// user actions run with their failures recorded and shown, a picture picked and prepared for
// upload, a place to save a file, the system opener, and answers the view gives later. In the app
// they go through the shared helpers at the page's item and the view's file panels; tests put
// their own answers in.
//
// Every action QML calls (an invokable, a slot, a property setter, a timer or signal callback, a
// step started without an awaiting caller) runs through `guard` or `launch` of its page's
// feedback: nothing that throws reaches Qt's event loop, the failure is recorded with the page as
// its source and its text is shown to the user.
#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Completion;

namespace shared {

// One answer the view gives later (a chosen path, a composed text; empty for none). A question
// still open when its owner goes away is answered empty from the event loop, so the waiting step
// resumes onto its cleared guard.
class ViewAnswer {
 public:
  ViewAnswer() = default;
  ~ViewAnswer();
  ViewAnswer(const ViewAnswer&) = delete;
  ViewAnswer& operator=(const ViewAnswer&) = delete;

  QCoro::Task<QString> ask();
  void answer(const QString& value);
  bool open() const { return pending != nullptr; }

 private:
  std::shared_ptr<Completion> pending;
  std::shared_ptr<QString> reply;
};

struct Feedback {
  // Messages and dialogs at `context`, failures recorded under `source`.
  static Feedback at(QQuickItem* context, const QString& source = QStringLiteral("action"));

  using Confirm = std::function<QCoro::Task<bool>(QString title, QString body, QString action)>;
  using Message = std::function<void(QString text)>;
  // A local file path, or empty when the user chose none.
  using PickFile = std::function<QCoro::Task<QString>()>;
  // True when some program took the file.
  using OpenFile = std::function<bool(QString path)>;

  // The page's item: where messages and dialogs show. Gone or unset: nothing is shown.
  QPointer<QQuickItem> context;
  // The diagnostics label of the page's failures ("action" unless the page names itself).
  QString source = QStringLiteral("action");
  // Replacements for the shared dialog, message, file panels and opener (the view, tests).
  Confirm confirm;
  Message message;
  PickFile pickImage;
  PickFile pickSavePath;
  OpenFile openFile;

  bool shown() const;
  QCoro::Task<bool> ask(QString title, QString body, QString action = QStringLiteral("确认")) const;
  void show(const QString& text) const;
  // Runs the task; a failure is recorded with the source "action" and its text shown; a success
  // shows `success` when given. Never fails; true when the task went through.
  QCoro::Task<bool> run(std::function<QCoro::Task<>()> task, QString success = {}) const;
  // Runs a synchronous action QML called; an escaping failure is recorded under `source` and its
  // text shown. Never throws; true when the action went through.
  bool guard(const std::function<void()>& action) const noexcept;
  // The same for an action that answers QML: `fallback` when it failed.
  template <typename T>
  T guard(const std::function<T()>& action, T fallback) const noexcept {
    std::optional<T> value;
    if (!guard([&] { value = action(); })) return fallback;
    return std::move(*value);
  }
  // Starts a step nobody awaits; an escaping failure is recorded under `source` and its text shown.
  void launch(QCoro::Task<> task) const;
  // The failure as recorded and shown by `guard` and `launch`.
  void fail(const std::exception_ptr& error) const noexcept;
  // The picked picture prepared as a small JPEG without metadata, after the user confirmed its
  // size; none when no file was chosen, the user declined or the page went away. A file over
  // 20 MiB or one that cannot be decoded fails.
  QCoro::Task<std::optional<QByteArray>> pickJpeg() const;
  bool open(const QString& path) const;
};

// Failures that escape a detached step whose starter named no page are shown by the message host
// of the window in front (and recorded, as always).
void showUncaughtFailures();

}  // namespace shared
