#pragma once
// The category overview ("categories"): the tree as cards with their child chips, or, in the
// account's tabs layout, the category tabs page instead.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include "look/desk_scope.h"
#include "ui/async_pane_state.h"
#include "ui/record_list_model.h"

class CategoryPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(DeskScope* scope READ scope WRITE setScope NOTIFY scopeChanged)
  Q_PROPERTY(bool tabs READ tabs NOTIFY layoutChanged)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(RecordListModel* roots READ roots CONSTANT)

 public:
  explicit CategoryPageState(QObject* parent = nullptr);

  DeskScope* scope() const { return deskScope; }
  void setScope(DeskScope* scope);
  bool tabs() const;
  AsyncPaneState* pane() { return &paneState; }
  RecordListModel* roots() { return &rootRows; }

  // The cards layout loads when it is shown.
  Q_INVOKABLE void start();
  Q_INVOKABLE void openCategory(qint64 id, const QString& name);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void scopeChanged();
  void layoutChanged();

 private:
  QPointer<DeskScope> deskScope;
  AsyncPaneState paneState;
  RecordListModel rootRows;
  bool wasTabs = false;
};
