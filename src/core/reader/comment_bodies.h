#pragma once
// The display HTML of the comment texts one page shows, rendered on a pool thread: a crafted
// comment can cost tens of milliseconds to render, and a page of them must not hold the window.
// A page hands over the texts it shows now; the bodies it has already are kept, the rest are
// rendered in one batch (within the page's bounds, renderCommentPage), and a newer batch drops
// the result of an older one still running. A text over the bounds, or a batch that fails, shows
// as plain text: nothing of it reaches the event loop.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CommentBodies : public QObject {
  Q_OBJECT

 public:
  // Turns a page of texts into their display HTML, in order; runs on a pool thread.
  using Render = std::function<QStringList(const QStringList& texts)>;

  explicit CommentBodies(QObject* parent = nullptr);
  // With another renderer (tests of failures).
  CommentBodies(Render render, QObject* parent);

  // The texts of the page shown now. True when every one has its body; otherwise the missing ones
  // are being rendered and `rendered()` follows (a batch still running that holds them all goes
  // on). Bodies of texts no longer shown are forgotten once the page is complete.
  bool show(const QStringList& texts);
  // The display HTML of `text`, once rendered.
  std::optional<QString> body(const QString& text) const;
  bool rendering() const { return busy; }

 Q_SIGNALS:
  // The bodies of the newest batch are in (never for a batch a newer one superseded).
  void rendered();
  void renderingChanged();

 private:
  void setRendering(bool value);
  void start(QStringList texts);

  Render render;
  QHash<QString, QString> bodies;  // comment text → display HTML
  QStringList pending;             // the texts of the batch running
  quint64 ticket = 0;              // of the newest batch asked for
  bool busy = false;
};
