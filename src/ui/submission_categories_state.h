#pragma once
// The submission category picker behind SubmissionCategories.qml: every category of the site's
// tree as its full path, searchable by name or path, ticked into a working selection that takes
// a category's ancestors along and drops its descendants with it. Confirming hands back the
// selection as far as the current tree still holds it; nothing is stored here.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>

#include "core/submission/category_path.h"
#include "look/desk_scope.h"

// The matching categories, one row each: "categoryId", "path", "ticked".
class CategoryRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the category picker")

 public:
  enum Roles { IdRole = Qt::UserRole + 1, PathRole, CheckedRole };
  explicit CategoryRowsModel(QObject* parent = nullptr);

  // Resets only when the rows differ; ticks are refreshed in place so the list keeps its place.
  void setRows(QList<CategoryPath> rows, const QList<qint64>& selected);
  void setSelected(const QList<qint64>& selected);
  const CategoryPath* row(int index) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  QList<CategoryPath> entries;
  QList<qint64> ticked;
};

class CategoriesState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(DeskScope* scope READ scope WRITE setScope NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  Q_PROPERTY(bool noMatch READ noMatch NOTIFY changed)
  Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
  Q_PROPERTY(CategoryRowsModel* rows READ rows CONSTANT)

 public:
  explicit CategoriesState(QObject* parent = nullptr);

  DeskScope* scope() const { return deskScope; }
  void setScope(DeskScope* scope);
  QString query() const { return search; }
  void setQuery(const QString& text);
  QString error() const { return errorLine; }
  bool loading() const { return refreshing; }
  QString countLine() const;
  bool noMatch() const { return model->rowCount() == 0; }
  bool canConfirm() const;
  CategoryRowsModel* rows() const { return model; }
  const QList<qint64>& selected() const { return working; }

  // Opens the picker over the opener's ids: the working selection and the owning account are
  // taken now. An empty tree is asked for first.
  Q_INVOKABLE void begin(const QVariantList& ids);
  Q_INVOKABLE void toggle(int row);
  Q_INVOKABLE void clear();
  Q_INVOKABLE void refresh();
  // The selection within the current tree, through `chosen`; nothing when it may not confirm.
  Q_INVOKABLE void confirm();
  // The dialog closed: a refresh still running changes nothing here afterwards.
  Q_INVOKABLE void end();

  // The refresh itself (the button runs it detached).
  QCoro::Task<> reload(bool revalidate);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();
  void chosen(const QVariantList& ids);

 private:
  AppState* state() const { return deskScope ? deskScope->state() : nullptr; }
  void rebuild();

  QPointer<DeskScope> deskScope;
  QMetaObject::Connection stateWatch;
  CategoryRowsModel* model;
  QList<CategoryPath> all;
  Json shownTree = Json::array();
  QList<qint64> working;
  qint64 owner = 0;
  QString search;
  QString errorLine;
  bool refreshing = false;
  bool shown = false;
  int session = 0;  // one per opening, so a refresh of an earlier one is recognised
};
