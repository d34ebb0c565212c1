#pragma once
// The helpers every page calls: the floating message, the yes/no dialog, running a user action,
// copying, the compact date, opening a link where it belongs, the image viewer and the page icon.
// A "context" is the calling item; it is mounted while it still sits in a window. Helpers that
// need the shell's navigation take it as a parameter.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "base/json.h"

namespace shared {

// The clock dateText reads "today" from; tests replace it (an empty function restores the wall clock).
void setClock(std::function<QDateTime()> clock);

QString dateText(const Json& value);
QString dateText(const QString& value);

// Where a link goes.
struct LinkDecision {
  enum Kind { Article, Refused, Image, System };
  Kind kind = Refused;
  qint64 articleId = 0;
};
LinkDecision decideLink(const QString& address, bool external);

// The Material icon name beside a page heading.
QString pageIcon(const QString& title);

bool mounted(const QQuickItem* context);

// Shown by the nearest message host (an item named "messageHost" among the children of the
// context or of one of its ancestors, else the window's one); nothing when the context is gone.
void message(QQuickItem* context, const QString& text);

QCoro::Task<bool> confirm(QPointer<QQuickItem> context, QString title, QString body,
                          QString action = QStringLiteral("确认"));

// One of the module's popups (a QML file name) over the context's window, with its properties;
// completes with what its finished(bool) signal gave once it has closed (false when it went away).
QCoro::Task<bool> popup(QPointer<QQuickItem> context, QString file, QVariantMap properties = {});

// Runs the task; a failure is recorded as "action" and its text shown while the context lives.
// Never fails.
QCoro::Task<> action(QPointer<QQuickItem> context, std::function<QCoro::Task<>()> task, QString success = {});

QCoro::Task<> copy(QPointer<QQuickItem> context, QString text, QString done = QStringLiteral("已复制"));

// The system's URL opener: true when something took the address; throwing means it failed.
using SystemOpener = std::function<bool(const QString& address)>;
void setSystemOpener(SystemOpener opener);  // tests; empty restores QDesktopServices
// Opens an article route in the client in place of the context's desk scope (tests, dialogs that
// close first).
using ArticleOpener = std::function<void(qint64 id)>;

// A site article address opens the article route through the nearest desk scope of `context`
// (with none above it, the system opener); images open in the viewer, other safe links in the
// system, anything else is refused with a message.
QCoro::Task<> openLink(QPointer<QQuickItem> context, QString address, bool external,
                       ArticleOpener openArticle = {});

// The full-window viewer over the context's window; completes when it closes. Bytes win over the
// address. `openQr` is what "打开链接" of a recognised code does (none: openLink without an article opener).
QCoro::Task<> showImage(QPointer<QQuickItem> context, QString url, QByteArray bytes,
                        ArticleOpener openArticle = {});

// Turns a popup's finished(bool) signal into something a coroutine can await.
class DialogWaiter : public QObject {
  Q_OBJECT
 public Q_SLOTS:
  void finish(bool yes) {
    if (!resolvedOnce) {
      resolvedOnce = true;
      Q_EMIT resolved(yes);
    }
  }
 Q_SIGNALS:
  void resolved(bool yes);

 private:
  bool resolvedOnce = false;
};

// Receives the image viewer's request to open a recognised text.
class ViewerLinks : public QObject {
  Q_OBJECT
 public:
  std::function<void(const QString&)> handler;
 public Q_SLOTS:
  void open(const QString& text) {
    if (handler) handler(text);
  }
};

}  // namespace shared

// The same helpers for views.
class SharedActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;

  Q_INVOKABLE static QString dateText(const QVariant& value);
  Q_INVOKABLE static QString pageIcon(const QString& title);
  Q_INVOKABLE static void message(QQuickItem* context, const QString& text);
  Q_INVOKABLE static void copy(QQuickItem* context, const QString& text,
                               const QString& done = QStringLiteral("已复制"));
  // Calls `done` with true or false once the dialog closes.
  Q_INVOKABLE static void confirm(QQuickItem* context, const QString& title, const QString& body,
                                  const QString& action, const QJSValue& done);
  // `openArticle`, when callable, takes the article id in place of the context's desk scope.
  Q_INVOKABLE static void openLink(QQuickItem* context, const QString& address, bool external,
                                   const QJSValue& openArticle = QJSValue());
  Q_INVOKABLE static void showImage(QQuickItem* context, const QString& url, const QByteArray& bytes,
                                    const QJSValue& openArticle);
  // Whether shared image boxes fetch this address at all (http(s) without user information).
  Q_INVOKABLE static bool imageAddress(const QString& address);
  // "Referer" for site pictures: the site origin followed by "/".
  Q_INVOKABLE static QString siteReferer();
  // The width shared image boxes decode a fetched picture at.
  Q_INVOKABLE static int pictureWidth();
  // The text of `key` in a record, read leniently.
  Q_INVOKABLE static QString textOf(const QVariant& record, const QString& key);
  // The page count of a site list answer's meta.pagination.total_pages, read leniently.
  Q_INVOKABLE static int pageCount(const QVariant& response);
};
