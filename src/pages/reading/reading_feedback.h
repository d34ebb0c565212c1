#pragma once
// What the comment controllers say to the user and ask of them: messages, yes/no questions, user
// actions run with their failures recorded and shown, and answers the view gives later (the
// composer's text, a chosen file). In the app they go through the shared helpers at the page's
// item; tests put their own answers in.
#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Completion;

namespace reading {

// One answer the view gives later; none when the view answers empty or its owner goes away.
class ViewAnswer {
 public:
  ViewAnswer() = default;
  ~ViewAnswer();
  ViewAnswer(const ViewAnswer&) = delete;
  ViewAnswer& operator=(const ViewAnswer&) = delete;

  QCoro::Task<std::optional<QString>> ask();
  void answer(std::optional<QString> value);
  bool open() const { return pending != nullptr; }

 private:
  std::shared_ptr<Completion> pending;
  std::shared_ptr<std::optional<QString>> reply;
};

struct Feedback {
  using Confirm = std::function<QCoro::Task<bool>(QString title, QString body, QString action)>;
  using Message = std::function<void(QString text)>;

  QPointer<QQuickItem> context;
  Confirm confirm;
  Message message;

  bool shown() const;
  QCoro::Task<bool> ask(QString title, QString body, QString action) const;
  void show(const QString& text) const;
  // A failure is recorded with the source "action" and its text shown; a success shows `success`
  // when given. Never fails; true when the task went through.
  QCoro::Task<bool> run(std::function<QCoro::Task<>()> task, QString success = {}) const;
};

}  // namespace reading
