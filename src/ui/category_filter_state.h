#pragma once
// The home filter dialog's state: the working selection over the category tree (tri-state root
// boxes, one chip per descendant), the count line, and saving (a full selection is stored as no
// filter). Nothing is stored before save; a change of account while it is open stores nothing.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>

#include "core/browse/category_preferences.h"
#include "look/desk_scope.h"

class CategoryFilterState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(DeskScope* scope READ scope WRITE setScope NOTIFY changed)
  Q_PROPERTY(QVariantList roots READ roots NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(bool treeEmpty READ treeEmpty NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

 public:
  enum Check { Unchecked = 0, PartiallyChecked = 1, Checked = 2 };
  Q_ENUM(Check)

  explicit CategoryFilterState(QObject* parent = nullptr);

  DeskScope* scope() const { return deskScope; }
  void setScope(DeskScope* scope);

  // Each root: {name, check (Check), chips: [{id, name, selected}]}.
  QVariantList roots() const;
  QString countLine() const;
  bool treeEmpty() const { return all.isEmpty(); }
  bool canSave() const { return !all.isEmpty(); }
  const category_preferences::Selection& selection() const { return working; }

  // Loads the tree when the state has none, then takes the working selection from the setting.
  // False when the account changed or the view went meanwhile (the dialog then stays closed).
  QCoro::Task<bool> prepare();
  // Stores the working selection (every id: no filter) and opens the home list from page 1.
  QCoro::Task<> save();

  Q_INVOKABLE void open();
  Q_INVOKABLE void toggleRoot(int index);
  Q_INVOKABLE void toggleChip(qint64 id, bool on);
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void clear();
  Q_INVOKABLE void saveNow();

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();
  // The working selection is ready: the view shows the dialog.
  void ready();
  // Saved: the view closes the dialog.
  void saved();

 private:
  AppState* state() const { return deskScope ? deskScope->state() : nullptr; }
  Json node(qint64 id) const;

  QPointer<DeskScope> deskScope;
  Json tree = Json::array();
  category_preferences::Selection all;
  category_preferences::Selection working;
  qint64 owner = 0;
};
