#pragma once
// The dynamic templates page: one submission at a time as a task that follows a versioned
// template, talked to through a chat, completed in the materials tab and handed to the post editor
// from the preview. The page opens the account's template database when it starts and closes it
// with the page; every action that calls out or changes the task runs as one step at a time under
// the busy flag, and every wait is followed by the owner guard (page still shown, same user).
// DynamicTemplatesPage.qml is its view; the tabs of the page share this one state.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "base/json.h"
#include "core/ai/ai_settings.h"
#include "core/state/app_state.h"
#include "core/submission/submission_guidance.h"
#include "core/templates/dynamic_template.h"
#include "look/editor_hand_off.h"
#include "pages/templates/template_prompts.h"
#include "ui/page_feedback.h"
#include "ui/record_list_model.h"

class AiTransport;
class DynamicTemplateStore;

class DynamicTemplatesPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(EditorHandOff* handOff READ handOff WRITE setHandOff NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  // Frame.
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString banner READ banner NOTIFY changed)
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
  Q_PROPERTY(bool hasTask READ hasTask NOTIFY changed)
  Q_PROPERTY(QString taskId READ taskId NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString messageInput READ messageInput WRITE setMessageInput NOTIFY messageInputChanged)
  // Chat.
  Q_PROPERTY(RecordListModel* messages READ messageRows CONSTANT)
  Q_PROPERTY(QVariantList missing READ missingChips NOTIFY changed)
  // Whether the AI rewrite of the introduction is available.
  Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
  // Materials and preview, read from the task at every rebuild.
  Q_PROPERTY(QVariantMap materials READ materials NOTIFY changed)
  Q_PROPERTY(QVariantMap preview READ preview NOTIFY changed)
  // The account's tasks as short rows (the list beside the page).
  Q_PROPERTY(RecordListModel* tasks READ taskRows CONSTANT)
  // The latest version of every template.
  Q_PROPERTY(RecordListModel* templates READ templateRows CONSTANT)
  Q_PROPERTY(QString currentTemplateId READ currentTemplateId NOTIFY changed)
  // Where the view answers a question it was asked (see questionAsked).
  Q_PROPERTY(bool asking READ asking NOTIFY questionChanged)

 public:
  // Tabs of the selector.
  enum Tab { Chat = 0, Materials = 1, Preview = 2, Memory = 3 };
  using TransportFactory = std::function<AiTransport*(QObject* parent)>;

  explicit DynamicTemplatesPageState(QObject* parent = nullptr);
  ~DynamicTemplatesPageState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  EditorHandOff* handOff() const { return editor; }
  void setHandOff(EditorHandOff* value);
  QQuickItem* context() const { return view; }
  void setContext(QQuickItem* item);

  bool ready() const { return store != nullptr; }
  bool busy() const { return isBusy; }
  QString banner() const { return bannerText; }
  int tab() const { return currentTab; }
  void setTab(int value);
  bool hasTask() const { return task.has_value(); }
  QString taskId() const;
  QString subtitle() const;
  QString messageInput() const { return input; }
  void setMessageInput(const QString& text);
  RecordListModel* messageRows() const { return messageModel; }
  RecordListModel* taskRows() const { return taskModel; }
  RecordListModel* templateRows() const { return templateModel; }
  QString currentTemplateId() const;
  QVariantList missingChips() const;
  QVariantMap materials() const;
  QVariantMap preview() const;
  bool asking() const { return question.open(); }
  bool canEdit() const { return bool(instructionEdit); }

  // Replacements (tests): the questions asked of the user, the transport the page runs on.
  void setPrompts(TemplatePrompts replacement);
  void setTransportFactory(TransportFactory factory);

  // ---- the shared operations of every tab --------------------------------------------------
  qint64 owner() const { return ownerUid; }
  // The page is still shown and the signed-in user is the page's owner.
  bool current() const;
  // Runs one step under the busy flag; its failure goes to the banner and the chat.
  QCoro::Task<> perform(std::function<QCoro::Task<>()> step);
  void save();
  void reply(const QString& text);
  void reloadMessages();
  void createTask(const DynamicTemplate& from);
  void selectTask(const Json& chosen);
  // The page has no open task any more (its task was deleted).
  void clearTask();
  // Changes with every task made current: a step that waited tests it to stay on its own task.
  int taskSerial() const { return serial; }
  bool sameTask(int taskSerial) const;
  // The field keys the task still needs, in the order of its template.
  QStringList missingKeys() const;
  QStringList missingLabels() const;
  // The labels joined with "、".
  QString missingList() const;
  // The current task, a private copy the page edits in place (none without a task).
  const std::optional<Json>& currentTask() const { return task; }
  DynamicTemplateStore* templateStore() const { return store.get(); }
  const std::optional<SubmissionGuidance>& postingRules() const { return guidance; }
  AiTransport* transport() const { return aiTransport; }
  // The view's answers are awaited here; tests replace them with setPrompts.
  const TemplatePrompts& prompts() const { return ask; }
  // Sets the banner (a notice) and rebuilds.
  void setBanner(const QString& text);
  Q_INVOKABLE void rebuild();

  // The AI rewrite a chat message may ask for (run inside the message step); none: no rewrite.
  std::function<QCoro::Task<>(QString instruction)> instructionEdit;
  // One task of the built-in AI service ("/ai/v3/task", 180 s) with the identity's token. A 401
  // means the service no longer knows the identity: it is expired (and its vault entry removed), so
  // that the next built-in step asks for consent again.
  QCoro::Task<Json> builtinTask(Json request);

  QCoro::Task<> initialize();
  QCoro::Task<> send();
  QCoro::Task<> recoverTaskIntent(QString text);

  // ---- materials --------------------------------------------------------------------------
  bool preservesFullBody() const;
  bool lockedBodyField(const QString& key) const;
  QCoro::Task<> updateField(QString key, QString value);
  QCoro::Task<> inputLink(bool download);
  // Fetches the unfetched source links; `retryFailed` also fetches links that failed before.
  QCoro::Task<> extractSources(bool retryFailed = false);
  QCoro::Task<Json> fetchSource(QString link);
  QCoro::Task<> upload(QString kind);

  // ---- the stored records (the template and task list, the settings dialog) -----------------
  // The task and its chat as a JSON file where the user chooses; says where it went, or why not.
  QCoro::Task<> exportTask(QString id);
  // After the user's confirmation: the task, its chat and its memories; a failure is shown.
  QCoro::Task<> deleteTask(QString id);
  // The per-account AI settings into the vault; false (and the reason shown) when not written.
  QCoro::Task<bool> writeAiSettings(AiSettings settings);
  Q_INVOKABLE void startExport(const QString& id);
  Q_INVOKABLE void startDeleteTask(const QString& id);

  // ---- preview and hand-off ---------------------------------------------------------------
  QCoro::Task<> previewDraft();
  QCoro::Task<> openEditor();
  QCoro::Task<> associatePost();
  QCoro::Task<> loadPublished();
  // The post number of a link dialog's text: a site post address or a bare number; 0 otherwise.
  static qint64 postNumber(const QString& text);

  // ---- view entries -----------------------------------------------------------------------
  Q_INVOKABLE void start();
  Q_INVOKABLE void startSend();
  // "AI 按要求修改": the rewrite with the last message sent, as a step.
  Q_INVOKABLE void startAiEdit();
  Q_INVOKABLE void openMissing();
  // A new task from the template of this id; the stored task of this id made current.
  Q_INVOKABLE void startTask(const QString& templateId);
  Q_INVOKABLE void openTask(const QString& taskId);
  // Direct edits of the materials tab (typing writes without a rebuild).
  Q_INVOKABLE void editField(const QString& key, const QString& value);
  Q_INVOKABLE void setPurchased(bool on);
  Q_INVOKABLE void removeSource(const QString& link);
  Q_INVOKABLE void removeDownload(const QString& url);
  Q_INVOKABLE void setDesiredStatus(const QString& status);
  Q_INVOKABLE void setSchedule(const QString& text);
  Q_INVOKABLE void setCategories(const QVariantList& ids);
  // Opens the category picker over the task's ids (categoriesRequested).
  Q_INVOKABLE void chooseCategories();
  Q_INVOKABLE void startInputLink(bool download);
  Q_INVOKABLE void startExtract();
  Q_INVOKABLE void startUpload(const QString& kind);
  Q_INVOKABLE void startPreview();
  Q_INVOKABLE void startOpenEditor();
  Q_INVOKABLE void startAssociate();
  Q_INVOKABLE void startLoadPublished();
  Q_INVOKABLE void showCover();
  // The link dialog's check: the floating message and 0 for an unusable text.
  Q_INVOKABLE qint64 checkPostNumber(const QString& text);
  // The view answers the open question (empty: dismissed); a choice answers with its index.
  Q_INVOKABLE void answer(const QString& value);
  // The file the view's file panel chose (a picture to open, or where to save).
  Q_INVOKABLE void imageChosen(const QUrl& file);
  // The page goes away: no later result reaches it, the transport and the store close.
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void appStateChanged();
  void changed();
  void messageInputChanged();
  void questionChanged();
  // The view opens the dialog of `kind` ("choose", "input", "image") with `details` and answers
  // it through answer().
  void questionAsked(const QString& kind, const QVariantMap& details);
  // The chat list scrolls to its end.
  void scrollChatToEnd();
  // The view opens the category picker over these ids; its choice comes back to setCategories.
  void categoriesRequested(const QVariantList& ids);

 private:
  QCoro::Task<> startup();
  QCoro::Task<> messageStep(QString text);
  QCoro::Task<> previewStep();
  QCoro::Task<> openEditorStep();
  QCoro::Task<> associateStep(qint64 number);
  QCoro::Task<> loadPublishedStep();
  QCoro::Task<> uploadStep(QString kind);
  void absorbSource(const Json& source);
  void rebuildTasks();
  Json fieldsOf() const;
  void setFields(const Json& fields);
  void writeQuietly();
  void askView(const QString& kind, const QVariantMap& details);
  // The shared feedback over the prompts (the picture picked and prepared for an upload).
  shared::Feedback feedback() const;
  TemplatePrompts viewPrompts();

  QPointer<AppState> state;
  QPointer<EditorHandOff> editor;
  QPointer<QQuickItem> view;
  qint64 ownerUid = 0;
  bool closedFlag = false;
  bool started = false;
  std::unique_ptr<DynamicTemplateStore> store;
  std::optional<SubmissionGuidance> guidance;
  AiTransport* aiTransport = nullptr;
  TransportFactory makeTransport;
  std::optional<Json> task;
  int serial = 0;
  QString input;
  int currentTab = Chat;
  bool isBusy = false;
  QString bannerText;
  RecordListModel* messageModel;
  RecordListModel* taskModel;
  RecordListModel* templateModel;
  TemplatePrompts ask;
  bool customPrompts = false;
  shared::ViewAnswer question;
};
