#pragma once
// What the template list, the template editor, the learning and refinement runs, the memories tab
// and the AI edits need of the templates page: its store, its owner guard, its one-step-at-a-time
// runner, the open task and the dialogs it shows. The page's own state serves it; tests serve it
// with a double over a real store.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "base/json.h"
#include "ui/page_feedback.h"

class AiTransport;
class AppState;
class DynamicTemplate;
class DynamicTemplateStore;

// A dialog's form is released after the events already posted, so that the dialog, which is
// deleted later too, never sees it vanish while it still binds to it.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename T>
using DialogForm = std::unique_ptr<T, DeleteLater>;

class TemplatesPage : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("served by the templates page")
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString openTemplateId READ openTemplateId NOTIFY changed)
  Q_PROPERTY(QString openTaskId READ openTaskId NOTIFY changed)

 public:
  using Step = std::function<QCoro::Task<>()>;
  enum Tab { Chat = 0, Materials = 1, Preview = 2, Memory = 3 };

  using QObject::QObject;

  virtual AppState* appState() const = 0;
  // The account the page belongs to, fixed when the page was made.
  virtual qint64 owner() const = 0;
  // Still shown, and the signed-in user is still the owner.
  virtual bool current() const = 0;
  virtual bool busy() const = 0;
  // The owner's database while it is open, else null.
  virtual DynamicTemplateStore* store() const = 0;
  // The page's own transport for source pages and AI calls (closed with the page).
  virtual AiTransport* transport() const = 0;

  // One step under the busy flag; a failure becomes the banner and the chat's note.
  virtual QCoro::Task<> perform(Step step) = 0;
  // The open task (the page's private copy, edited in place), or null.
  virtual Json* task() const = 0;
  virtual void createTask(const DynamicTemplate& from) = 0;
  virtual void selectTask(const Json& task) = 0;
  // The open task went away (deleted): no task, an empty chat.
  virtual void dropTask() = 0;
  // Writes the open task whole; rebuilds while current.
  virtual void save() = 0;
  // An assistant message in the open task's chat.
  virtual void reply(const QString& text) = 0;
  virtual void showTab(Tab tab) = 0;
  // The page rebuilds from the store.
  virtual void rebuild() { Q_EMIT changed(); }

  // One task of the built-in AI service with the identity's token: the service's whole answer. A
  // 401 expires the identity, so that the next built-in step asks for consent again.
  virtual QCoro::Task<Json> builtinTask(Json request) = 0;
  // The SourceMaterial of a link: a site post through the site, any other page as a public page.
  virtual QCoro::Task<Json> fetchSource(QString link) = 0;
  virtual QCoro::Task<bool> confirm(QString title, QString body, QString action) = 0;
  // Shows one of the page's dialogs (a QML file of the module) and completes once it has closed:
  // true when it was accepted.
  virtual QCoro::Task<bool> dialog(QString file, QVariantMap properties) = 0;
  // A floating message.
  virtual void message(const QString& text) = 0;
  // Where the page's actions run: their failures are recorded as the page's and shown by `message`.
  virtual shared::Feedback feedback() const;
  // The feedback of `page`; without one, failures are only recorded.
  static shared::Feedback feedbackOf(const TemplatesPage* page);

  QString openTemplateId() const;
  QString openTaskId() const;

 Q_SIGNALS:
  void changed();
  // The bottom sheet holding the list should close (a template or task was chosen in it).
  void sheetDone();
  // The 记忆 tab was chosen: its search runs again with the query as it stands.
  void memoryChosen();
  // The template editor saved a version of the template `id`; the list shows it.
  void templateSaved(const QString& id);
};
