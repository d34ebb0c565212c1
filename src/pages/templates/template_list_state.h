#pragma once
// The templates page's list: the account's templates (start a task, edit, refine by AI, copy,
// delete) and its tasks (continue, export with the chat, delete), read from the store on every
// rebuild of the page. TemplateList.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

#include "base/json.h"
#include "pages/templates/templates_page.h"

class DynamicTemplate;
#include "ui/record_list_model.h"

namespace template_list {
// The rows of the two lists, as the view shows them.
Json templateRows(const QList<DynamicTemplate>& templates, const QString& openTemplateId);
// The tasks from the store's summaries {id, title, status, template_name, ...}.
Json taskRows(const Json& summaries, const QString& openTaskId);
// The mark before a template of `kind`.
QString kindIcon(const QString& kind);
QString exportFileName(const QString& taskId);
}  // namespace template_list

class TemplateListState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(TemplatesPage* page READ page WRITE setPage NOTIFY pageChanged)
  // Shown in the bottom sheet: choosing a template or a task also closes the sheet.
  Q_PROPERTY(bool sheet MEMBER inSheet NOTIFY pageChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(RecordListModel* templates READ templates CONSTANT)
  Q_PROPERTY(RecordListModel* tasks READ tasks CONSTANT)

 public:
  explicit TemplateListState(QObject* parent = nullptr);

  TemplatesPage* page() const { return host; }
  void setPage(TemplatesPage* value);
  bool busy() const;
  RecordListModel* templates() const { return templateModel; }
  RecordListModel* tasks() const { return taskModel; }

  // Reads both lists from the store again.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void create();
  Q_INVOKABLE void startTask(const QString& templateId);
  Q_INVOKABLE void edit(const QString& templateId);
  Q_INVOKABLE void refine(const QString& templateId);
  Q_INVOKABLE void copy(const QString& templateId);
  Q_INVOKABLE void removeTemplate(const QString& templateId);
  Q_INVOKABLE void learn();
  Q_INVOKABLE void openTask(const QString& taskId);
  // Asks the view for a save location (exportPathRequested); the view answers with exportChosen.
  Q_INVOKABLE void exportTask(const QString& taskId);
  Q_INVOKABLE void exportChosen(const QString& taskId, const QUrl& file);
  Q_INVOKABLE void removeTask(const QString& taskId);

  // The same, awaitable (tests).
  QCoro::Task<> copyTemplate(QString templateId);
  QCoro::Task<> deleteTemplate(QString templateId);
  QCoro::Task<> deleteTask(QString taskId);
  // Writes the task's export to `path`; the outcome is a floating message either way.
  void writeExport(const QString& taskId, const QString& path);

 Q_SIGNALS:
  void pageChanged();
  void changed();
  void exportPathRequested(const QString& taskId, const QString& suggestedName);

 private:
  std::optional<DynamicTemplate> findTemplate(const QString& id) const;
  void chosen();
  // A run the user started from the list, and an action QML called: what escapes them is shown and
  // recorded as the page's.
  void run(QCoro::Task<> task);
  bool act(const std::function<void()>& action);

  QPointer<TemplatesPage> host;
  bool inSheet = false;
  RecordListModel* templateModel;
  RecordListModel* taskModel;
};
