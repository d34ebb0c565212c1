#pragma once
// An awaitable for the next piece of a network reply: more data, its end, its deletion, or `idle`
// without any. Resolves to false only on the time-out. (QCoro 0.8's signal-with-time-out awaiter
// can resume a destroyed frame, so every reply wait of ours goes through this one.)
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

namespace engine {

class ReplyProgress {
 public:
  ReplyProgress(QNetworkReply* reply, std::chrono::milliseconds idle) : reply(reply), idle(idle) {}

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> handle) {
    auto state = std::make_shared<State>();
    state->handle = handle;
    // The context object owns the timer and all connections; it outlives the signal that resumes
    // us and goes with the next turn of the event loop.
    auto* context = new QObject;
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    auto finish = [state, context, this](bool progressed) {
      if (state->done) return;
      state->done = true;
      result = progressed;
      context->deleteLater();
      state->handle.resume();
    };
    QObject::connect(reply, &QIODevice::readyRead, context, [finish] { finish(true); });
    QObject::connect(reply, &QNetworkReply::finished, context, [finish] { finish(true); });
    QObject::connect(reply, &QObject::destroyed, context, [finish] { finish(true); });
    QObject::connect(timer, &QTimer::timeout, context, [finish] { finish(false); });
    timer->start(idle);
  }

  bool await_resume() const noexcept { return result; }

 private:
  struct State {
    bool done = false;
    std::coroutine_handle<> handle;
  };
  QNetworkReply* reply;
  std::chrono::milliseconds idle;
  bool result = false;
};

}  // namespace engine
