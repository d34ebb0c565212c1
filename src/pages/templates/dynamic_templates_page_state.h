#pragma once
// The dynamic templates page: one submission at a time as a task that follows a versioned
// template, talked to through a chat, completed in the materials tab and handed to the post editor
// from the preview. The page opens the account's template database when it starts and closes it
// with the page; every action that calls out or changes the task runs as one step at a time under
// the busy flag, and every wait is followed by the owner guard (page still shown, same user).
// DynamicTemplatesPage.qml is its view; the tabs of the page share this one state, and the list, the
// template editor, the learning and refinement runs, the memories and the AI edits reach it as
// their TemplatesPage.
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
#include "core/state/app_state.h"
#include "core/submission/submission_guidance.h"
#include "core/templates/dynamic_template.h"
#include "look/editor_hand_off.h"
#include "pages/templates/template_prompts.h"
#include "pages/templates/templates_page.h"
#include "ui/page_feedback.h"
#include "ui/record_list_model.h"

class AiTransport;
class DynamicTemplateStore;

class DynamicTemplatesPageState : public TemplatesPage {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(EditorHandOff* handOff READ handOff WRITE setHandOff NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  // Frame.
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(QString banner READ banner NOTIFY changed)
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
  Q_PROPERTY(bool hasTask READ hasTask NOTIFY changed)
  Q_PROPERTY(QString taskId READ taskId NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString messageInput READ messageInput WRITE setMessageInput NOTIFY messageInputChanged)
  // Chat.
  Q_PROPERTY(RecordListModel* messages READ messageRows CONSTANT)
  Q_PROPERTY(QVariantList missing READ missingChips NOTIFY changed)
  // Materials and preview, read from the task at every rebuild.
  Q_PROPERTY(QVariantMap materials READ materials NOTIFY changed)
  Q_PROPERTY(QVariantMap preview READ preview NOTIFY changed)
  // Where the view answers a question it was asked (see questionAsked).
  Q_PROPERTY(bool asking READ asking NOTIFY questionChanged)

 public:
  using TransportFactory = std::function<AiTransport*(QObject* parent)>;

  explicit DynamicTemplatesPageState(QObject* parent = nullptr);
  ~DynamicTemplatesPageState() override;

  AppState* appState() const override { return state; }
  void setAppState(AppState* value);
  EditorHandOff* handOff() const { return editor; }
  void setHandOff(EditorHandOff* value);
  QQuickItem* context() const { return view; }
  void setContext(QQuickItem* item);

  bool ready() const { return database != nullptr; }
  bool busy() const override { return isBusy; }
  QString banner() const { return bannerText; }
  int tab() const { return currentTab; }
  void setTab(int value);
  bool hasTask() const { return taskCopy.has_value(); }
  QString taskId() const;
  QString subtitle() const;
  QString messageInput() const { return input; }
  void setMessageInput(const QString& text);
  RecordListModel* messageRows() const { return messageModel; }
  QVariantList missingChips() const;
  QVariantMap materials() const;
  QVariantMap preview() const;
  bool asking() const { return question.open(); }

  // Replacements (tests): the questions asked of the user, the transport the page runs on.
  void setPrompts(TemplatePrompts replacement);
  void setTransportFactory(TransportFactory factory);

  // ---- the shared operations of every tab --------------------------------------------------
  qint64 owner() const override { return ownerUid; }
  // The page is still shown and the signed-in user is the page's owner.
  bool current() const override;
  DynamicTemplateStore* store() const override { return database.get(); }
  // Runs one step under the busy flag; its failure goes to the banner and the chat.
  QCoro::Task<> perform(Step step) override;
  Json* task() const override { return taskCopy ? &*taskCopy : nullptr; }
  void save() override;
  void reply(const QString& text) override;
  void reloadMessages();
  void createTask(const DynamicTemplate& from) override;
  void selectTask(const Json& chosen) override;
  // The page has no open task any more (its task was deleted).
  void dropTask() override;
  void showTab(Tab chosen) override { setTab(chosen); }
  QCoro::Task<bool> confirm(QString title, QString body, QString action) override;
  QCoro::Task<bool> dialog(QString file, QVariantMap properties) override;
  void message(const QString& text) override;
  // The shared feedback over the prompts (messages, the picture picked and prepared for an
  // upload); the page's actions run through it.
  shared::Feedback feedback() const override;
  // Changes with every task made current: a step that waited tests it to stay on its own task.
  int taskSerial() const { return serial; }
  bool sameTask(int taskSerial) const;
  // The field keys the task still needs, in the order of its template.
  QStringList missingKeys() const;
  QStringList missingLabels() const;
  // The labels joined with "、".
  QString missingList() const;
  // The current task, a private copy the page edits in place (none without a task).
  const std::optional<Json>& currentTask() const { return taskCopy; }
  DynamicTemplateStore* templateStore() const { return database.get(); }
  const std::optional<SubmissionGuidance>& postingRules() const { return guidance; }
  AiTransport* transport() const override { return aiTransport; }
  // The view's answers are awaited here; tests replace them with setPrompts.
  const TemplatePrompts& prompts() const { return ask; }
  // Sets the banner (a notice) and rebuilds.
  void setBanner(const QString& text);
  Q_INVOKABLE void rebuild() override;

  // One task of the built-in AI service ("/ai/v3/task", 180 s) with the identity's token. A 401
  // means the service no longer knows the identity: it is expired (and its vault entry removed), so
  // that the next built-in step asks for consent again.
  QCoro::Task<Json> builtinTask(Json request) override;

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
  QCoro::Task<Json> fetchSource(QString link) override;
  QCoro::Task<> upload(QString kind);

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
  // The header's "AI 设置".
  Q_INVOKABLE void startSettings();
  Q_INVOKABLE void openMissing();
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
  QCoro::Task<> settleKeptSubmits();
  QCoro::Task<> messageStep(QString text);
  QCoro::Task<> previewStep();
  QCoro::Task<> openEditorStep();
  QCoro::Task<> associateStep(qint64 number);
  QCoro::Task<> loadPublishedStep();
  QCoro::Task<> uploadStep(QString kind);
  void absorbSource(const Json& source);
  Json fieldsOf() const;
  void setFields(const Json& fields);
  void writeQuietly();
  void askView(const QString& kind, const QVariantMap& details);
  // An action QML called, and a step started from one: failures are the page's feedback.
  void act(const std::function<void()>& action) const;
  void launch(QCoro::Task<> task) const;
  TemplatePrompts viewPrompts();

  QPointer<AppState> state;
  QPointer<EditorHandOff> editor;
  QPointer<QQuickItem> view;
  qint64 ownerUid = 0;
  bool closedFlag = false;
  bool starting = false;  // a start runs
  std::unique_ptr<DynamicTemplateStore> database;
  std::optional<SubmissionGuidance> guidance;
  AiTransport* aiTransport = nullptr;
  TransportFactory makeTransport;
  mutable std::optional<Json> taskCopy;
  int serial = 0;
  QString input;
  int currentTab = Chat;
  bool isBusy = false;
  QString bannerText;
  RecordListModel* messageModel;
  TemplatePrompts ask;
  bool customPrompts = false;
  shared::ViewAnswer question;
};
