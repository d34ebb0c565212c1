#pragma once
// The way from a page below the shell into the post editor with a prepared draft: the shell makes
// one and hands it to the templates page, which cannot see the shell itself.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <functional>

#include "base/json.h"

class EditorHandOff : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shell")

 public:
  // Stores the draft for the task and opens the editor on it (post id 0: a new post).
  using Open = std::function<QCoro::Task<>(QString taskId, Json draft, qint64 postId)>;
  explicit EditorHandOff(Open open, QObject* parent = nullptr);

  // Completes when the editor route is open; the shell's refusals reach the caller.
  QCoro::Task<> open(QString taskId, Json draft, qint64 postId);

 private:
  Open opener;
};
