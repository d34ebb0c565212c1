#pragma once
// The shell's page area: builds the page of the route on screen from its file and, when the route
// changes, takes the old page out of the window at once but deletes it only after the window drew
// its next frame, so that the frame after a click shows the new page without waiting for the old
// one's teardown (its delegates, views and sockets). A focus scope, as a Loader is.
#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>

class PageHost : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit PageHost(QQuickItem* parent = nullptr);
  ~PageHost() override;

  // Builds the page of `source` with its initial properties in place of the one shown (an empty
  // source shows none). Errors of the file are Qt's warnings, as a Loader's are.
  Q_INVOKABLE void show(const QUrl& source, const QVariantMap& properties);

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void retire();
  void deleteRetired();

  struct Retired {
    QPointer<QQuickItem> item;
    QPointer<QQmlContext> context;
  };

  QPointer<QQuickItem> page;
  // The context the page was built in; it ends with the page's items.
  QPointer<QQmlContext> pageContext;
  // Pages out of the window, deleted after the next frame.
  QList<Retired> retired;
  QMetaObject::Connection nextFrame;
};
