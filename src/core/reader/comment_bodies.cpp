/*
 * Keeps the rendered HTML of the comments on show and has missing ones rendered off the calling
 * thread. show() works out which texts lack a body and start() sends them to the pool as one
 * batch; when it ends, the bodies are stored and rendered() is emitted. The page then calls show()
 * again, which finds everything present and forgets the rest. `ticket` ties a batch to its
 * request, so a result whose number is no longer current is dropped.
 */
#include "core/reader/comment_bodies.h"

#include <QPointer>
#include <algorithm>
#include <utility>

#include "core/diagnostics/zone.h"
#include "core/html/dom.h"
#include "core/media/worker.h"
#include "core/reader/comment_content.h"

CommentBodies::CommentBodies(QObject* parent) : CommentBodies(comment_content::renderCommentPage, parent) {}

CommentBodies::CommentBodies(Render render, QObject* parent) : QObject(parent), render(std::move(render)) {}

bool CommentBodies::show(const QStringList& texts) {
  QStringList missing;
  QHash<QString, QString> kept;
  for (const QString& text : texts) {
    if (const auto it = bodies.constFind(text); it != bodies.constEnd())
      kept.insert(text, *it);
    else if (!missing.contains(text))
      missing << text;
  }
  if (!missing.isEmpty()) {
    // A running batch is left alone only if it holds all the missing texts. If even one is not in
    // it, a new batch with all of them supersedes it.
    const bool covered = busy && std::all_of(missing.cbegin(), missing.cend(),
                                             [&](const QString& t) { return pending.contains(t); });
    if (!covered) start(std::move(missing));
    // `bodies` is not trimmed yet, so texts that are already rendered can still be shown while the
    // others are on their way.
    return false;
  }
  bodies = std::move(kept);
  ++ticket;  // what was still being rendered is not needed any more
  pending.clear();
  setRendering(false);
  return true;
}

std::optional<QString> CommentBodies::body(const QString& text) const {
  const auto it = bodies.constFind(text);
  return it == bodies.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void CommentBodies::setRendering(bool value) {
  if (busy == value) return;
  busy = value;
  Q_EMIT renderingChanged();
}

void CommentBodies::start(QStringList texts) {
  const quint64 mine = ++ticket;
  // Set before setRendering emits its signal, so a receiver that calls show() at once finds the
  // batch in place and does not start a second one.
  pending = texts;
  setRendering(true);
  // The coroutine takes its values as parameters, which are copied into its frame. Captures would
  // live in the temporary lambda, which is gone after this statement while the coroutine still
  // waits.
  zone::detach(
      [](QPointer<CommentBodies> self, quint64 mine, QStringList texts, Render render) -> QCoro::Task<> {
        QStringList html;
        try {
          // Named first: GCC 12 mishandles temporaries that live across a co_await.
          auto work = [texts, render] { return render(texts); };
          auto rendering = media_worker::run(std::move(work));
          html = co_await std::move(rendering);
        } catch (...) {
          html.clear();  // shown as plain text below
        }
        if (!self || mine != self->ticket) co_return;  // gone, or a newer page superseded it
        self->pending.clear();
        // After a failure `html` is empty, and a renderer may return fewer entries than texts;
        // each text without an entry gets its escaped form, so every text of the batch has a body.
        for (qsizetype i = 0; i < texts.size(); ++i)
          self->bodies.insert(texts[i], i < html.size() ? html[i] : html::escapeText(texts[i]));
        Q_EMIT self->rendered();  // the page shows them (its show() then ends the rendering)
        // A receiver of the signal may have deleted this object, hence the second check of the
        // pointer.
        if (self) self->setRendering(false);
      }(this, mine, std::move(texts), render));
}
