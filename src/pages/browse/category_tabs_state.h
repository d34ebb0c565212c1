#pragma once
// The category tabs page: the roots as tabs, the children of the root in view as a second row
// ("全部" first, standing for the root), and the posts of the category shown under them. The page
// remembers per account which root, category and page were shown ("categoryCursor") and opens
// there again; the embedded list pages inside the page, every other route goes to the shell.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <memory>

#include "look/desk_route.h"
#include "look/desk_scope.h"
#include "ui/async_pane_state.h"

class CategoryTabsState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(DeskScope* scope READ scope WRITE setScope NOTIFY changed)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(QVariantList roots READ roots NOTIFY changed)
  Q_PROPERTY(QVariantList children READ children NOTIFY changed)
  Q_PROPERTY(qint64 rootInView READ rootInView NOTIFY changed)
  Q_PROPERTY(qint64 shown READ shown NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(DeskRoute listRoute READ listRoute NOTIFY changed)
  Q_PROPERTY(QString listKey READ listKey NOTIFY changed)
  Q_PROPERTY(DeskScope* listScope READ listScope NOTIFY changed)

 public:
  explicit CategoryTabsState(QObject* parent = nullptr);
  ~CategoryTabsState() override;

  DeskScope* scope() const { return deskScope; }
  void setScope(DeskScope* scope);
  AsyncPaneState* pane() { return &paneState; }

  qint64 parentId() const { return parentCategory; }
  qint64 selectedId() const { return selectedCategory; }
  int page() const { return listPage; }

  // Each tab: {id, name, selected}; the child row starts with "全部" (the root's id).
  QVariantList roots() const;
  QVariantList children() const;
  qint64 rootInView() const;
  qint64 shown() const;
  bool empty() const;
  DeskRoute listRoute() const;
  QString listKey() const;
  DeskScope* listScope() const { return embedded.get(); }

  // Reads the account's cursor (the first call only).
  void restore();

  Q_INVOKABLE void chooseRoot(qint64 id);
  Q_INVOKABLE void chooseCategory(qint64 id);
  Q_INVOKABLE void openAppearance();

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private:
  AppState* state() const { return deskScope ? deskScope->state() : nullptr; }
  Json rootRows() const;
  Json rootNode() const;
  void remember();
  void openFromList(const DeskRoute& route);

  QPointer<DeskScope> deskScope;
  AsyncPaneState paneState;
  std::unique_ptr<DeskScope> embedded;
  qint64 parentCategory = 0;
  qint64 selectedCategory = 0;
  int listPage = 1;
  bool restored = false;
};
