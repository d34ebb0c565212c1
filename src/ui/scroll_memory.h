#pragma once
// Keeps a view where the user left it, however it was scrolled (drag, wheel, keys, scroll bar).
// With a page storage (the shell's bucket of the route, or any script object) the position is kept
// there under storageKey and put back once the content is long enough, so returning to the route
// restores it; a model reset (a fresh answer replacing the cached copy) or a new model puts it back
// as well. The position is the view's own contentY: a list's rows keep their places when a header
// above them grows. Until the user scrolls, the view stays at its top while its header grows (a
// banner or the head of a list arriving late), with or without a storage.
//
// The view is any Flickable (a ListView or GridView included), reached through its properties and
// notify signals: Qt Quick offers no public C++ type for it.
#include <QtQml/qqmlregistration.h>
#include <QJSValue>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>

class QAbstractItemModel;

class ScrollMemory : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed REQUIRED)
  // A QQmlPropertyMap (the shell's page storage) or a plain script object; null keeps nothing.
  Q_PROPERTY(QJSValue storage READ storage WRITE setStorage NOTIFY changed)
  Q_PROPERTY(QString storageKey READ storageKey WRITE setStorageKey NOTIFY changed)
  // A stored place is still to be taken (the content is not yet long enough for it).
  Q_PROPERTY(bool pending READ isPending NOTIFY changed)

 public:
  explicit ScrollMemory(QObject* parent = nullptr);

  QQuickItem* view() const { return flickable; }
  void setView(QQuickItem* value);
  QJSValue storage() const { return bucket; }
  void setStorage(const QJSValue& value);
  QString storageKey() const { return key; }
  void setStorageKey(const QString& value);
  bool isPending() const { return pending; }

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void contentYChanged();
  void extentChanged();
  void startChanged();
  void modelChanged();
  void modelAboutToBeReset();
  void modelReset();

 private:
  qreal number(const char* name) const;
  qreal contentY() const { return number("contentY"); }
  // Where the view's content starts (its top margin included) and the furthest it can scroll.
  qreal startY() const { return number("originY") - number("topMargin"); }
  qreal lastY() const;
  void place(qreal y);
  void connectView();
  void followModel();
  void takeStored();
  void remember();
  void tryRestore();
  void settle();
  void beforeRebuild();
  void afterRebuild();
  void rebuilt();
  void start();

  QPointer<QQuickItem> flickable;
  QPointer<QAbstractItemModel> model;
  QList<QMetaObject::Connection> viewLinks;
  QList<QMetaObject::Connection> modelLinks;
  QJSValue bucket;
  QString key;
  bool complete = false;
  // The place to come back to, while it is still to be taken.
  bool pending = false;
  qreal wanted = 0;
  // Where it was put back, held while the view settles.
  qreal placed = 0;
  bool moved = false;
  qreal lastStart = 0;
  // The view's own changes while it builds or rebuilds are not the user's.
  bool ready = false;
  bool placing = false;
  bool resetting = false;
  // Just put back: a view that is still laying itself out may move once more before it is done.
  bool settling = false;
  // Steps run once the current events are handled, each queued at most once.
  bool startQueued = false;
  bool settleQueued = false;
  bool rebuildQueued = false;
};
