#pragma once
// The first section of the AI assistant ("资料与翻译"): sources and their extraction, the AI
// service settings, the generation of a faithful Chinese draft, its preview and the import. Every
// long operation is a step of one runner: one at a time, cancellable (the transport is closed and
// replaced), and applied only while the dialog is current (shown, same user, same account
// generation) and the step is still the newest. AiAssistantDialog.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "base/json.h"
#include "core/ai/ai_draft.h"
#include "core/ai/ai_settings.h"
#include "core/state/app_state.h"
#include "core/submission/submission_guidance.h"
#include "ui/page_feedback.h"

class AiTransport;

class AiAssistantDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(bool settingsReady READ settingsReady NOTIFY changed)
  Q_PROPERTY(bool running READ running NOTIFY changed)
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
  Q_PROPERTY(bool custom READ custom NOTIFY changed)
  Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
  Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed)
  Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
  Q_PROPERTY(QString links READ links WRITE setLinks NOTIFY changed)
  Q_PROPERTY(QString material READ material WRITE setMaterial NOTIFY changed)
  Q_PROPERTY(bool noTranslation READ noTranslation WRITE setNoTranslation NOTIFY changed)
  Q_PROPERTY(QVariantList sources READ sourceRows NOTIFY sourcesChanged)
  Q_PROPERTY(bool hasDraft READ hasDraft NOTIFY changed)
  Q_PROPERTY(bool draftHasBlocks READ draftHasBlocks NOTIFY changed)
  Q_PROPERTY(QString draftTitle READ draftTitle WRITE setDraftTitle NOTIFY changed)
  Q_PROPERTY(QString titleHelp READ titleHelp NOTIFY changed)
  Q_PROPERTY(QString previewHtml READ previewHtml NOTIFY changed)
  Q_PROPERTY(QString draftSummary READ draftSummary NOTIFY changed)
  Q_PROPERTY(bool replaceTitle READ replaceTitle WRITE setReplaceTitle NOTIFY changed)
  Q_PROPERTY(bool importBody READ importBody WRITE setImportBody NOTIFY changed)
  Q_PROPERTY(bool replaceCover READ replaceCover WRITE setReplaceCover NOTIFY changed)
  Q_PROPERTY(bool appendBody READ appendBody WRITE setAppendBody NOTIFY changed)
  Q_PROPERTY(bool canRecover READ canRecover NOTIFY changed)
  Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY changed)
  Q_PROPERTY(QString generateLabel READ generateLabel NOTIFY changed)
  Q_PROPERTY(QString bottomHint READ bottomHint NOTIFY changed)
  Q_PROPERTY(QString serviceNotice READ serviceNotice NOTIFY changed)
  Q_PROPERTY(QString quotaNote READ quotaNote NOTIFY changed)
  Q_PROPERTY(int sourceVersion READ sourceVersion NOTIFY changed)
  Q_PROPERTY(QStringList factLines READ factLines NOTIFY changed)
  // The work details ("投稿资料") and the categories.
  Q_PROPERTY(bool guidanceReady READ guidanceReady NOTIFY changed)
  Q_PROPERTY(QStringList kindLabels READ kindLabels NOTIFY changed)
  Q_PROPERTY(int kindIndex READ kindIndex NOTIFY changed)
  Q_PROPERTY(QString kind READ kind NOTIFY changed)
  Q_PROPERTY(QStringList profileTips READ profileTips NOTIFY changed)
  Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY changed)
  Q_PROPERTY(QString categoryNote READ categoryNote NOTIFY changed)
  Q_PROPERTY(QString classifyHint READ classifyHint NOTIFY changed)
  Q_PROPERTY(QString pickerLabel READ pickerLabel NOTIFY changed)
  Q_PROPERTY(bool useCategories READ useCategories NOTIFY changed)
  Q_PROPERTY(QString useCategoriesLine READ useCategoriesLine NOTIFY changed)
  Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY changed)
  Q_PROPERTY(QString releaseDate READ releaseDate WRITE setReleaseDate NOTIFY changed)
  Q_PROPERTY(QString traits READ traits WRITE setTraits NOTIFY changed)
  Q_PROPERTY(bool aiImages READ aiImages WRITE setAiImages NOTIFY changed)
  Q_PROPERTY(bool selfPurchased READ selfPurchased WRITE setSelfPurchased NOTIFY changed)
  Q_PROPERTY(QString proofUrl READ proofUrl NOTIFY changed)
  Q_PROPERTY(QString guidanceUrl READ guidanceUrl NOTIFY changed)

 public:
  // How a step asks the user (the consent before the first built-in use, the import question).
  using Confirm = std::function<QCoro::Task<bool>(QString title, QString body, QString action)>;
  using TransportFactory = std::function<AiTransport*(QObject* parent)>;

  explicit AiAssistantDialogState(QObject* parent = nullptr);
  ~AiAssistantDialogState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return view; }
  void setContext(QQuickItem* item);

  bool settingsReady() const { return ready; }
  bool settingsRead() const { return readOk; }
  bool running() const { return isRunning; }
  bool uploading() const { return isUploading; }
  bool busy() const { return isRunning || isUploading; }
  QString status() const { return statusLine; }
  QString progressText() const;
  bool custom() const { return settings.custom; }
  QString address() const { return settings.address; }
  void setAddress(const QString& value);
  QString apiKey() const { return settings.key; }
  void setApiKey(const QString& value);
  QString model() const { return settings.model; }
  void setModel(const QString& value);
  QString links() const { return linkField; }
  void setLinks(const QString& value);
  QString material() const { return materialField; }
  void setMaterial(const QString& value);
  bool noTranslation() const { return plainCopy; }
  void setNoTranslation(bool on);
  QVariantList sourceRows() const;
  const Json& sourceMaterials() const { return sources; }
  bool hasDraft() const { return draft.has_value(); }
  bool draftHasBlocks() const;
  const std::optional<AiDraft>& currentDraft() const { return draft; }
  QString draftTitle() const { return titleField; }
  void setDraftTitle(const QString& value);
  QString titleHelp() const;
  QString organizedBody() const;
  QString previewBody() const;
  QString previewHtml() const { return previewBody(); }
  QString draftSummary() const;
  bool replaceTitle() const { return choices.replaceTitle; }
  void setReplaceTitle(bool on);
  bool importBody() const { return choices.importBody; }
  void setImportBody(bool on);
  bool replaceCover() const { return choices.replaceCover; }
  void setReplaceCover(bool on);
  bool appendBody() const { return choices.appendBody; }
  void setAppendBody(bool on);
  bool canRecover() const;
  bool canGenerate() const { return !busy() && ready; }
  QString generateLabel() const;
  QString bottomHint() const;
  QString serviceNotice() const;
  QString quotaNote() const;
  int sourceVersion() const { return version; }
  const std::optional<Json>& lastRequest() const { return kept; }
  const Json& facts() const { return metadata; }
  QString kind() const { return workKind; }
  bool kindChosen() const { return kindFixed; }
  bool aiImages() const { return imagesByAi; }
  void setAiImages(bool on);
  const std::optional<QSet<qint64>>& chosen() const { return chosenCategories; }
  // The confirmed categories, else the ids on the proposed label's paths (empty when one misses).
  QSet<qint64> proposedCategories() const;
  // The full path texts of the site's catalog, in catalog order.
  QStringList availablePaths() const;

  bool guidanceReady() const { return guidance.has_value(); }
  const std::optional<SubmissionGuidance>& rules() const { return guidance; }
  QStringList kindLabels() const;
  int kindIndex() const;
  QStringList profileTips() const;
  QString categoryLabel() const { return proposalLabel; }
  QString categoryNote() const { return proposalNote; }
  QString classifyHint() const;
  QString pickerLabel() const;
  bool useCategories() const { return takeCategories; }
  QString useCategoriesLine() const;
  QString author() const { return authorField; }
  void setAuthor(const QString& value);
  QString releaseDate() const { return dateField; }
  void setReleaseDate(const QString& value);
  QString traits() const { return traitsField; }
  void setTraits(const QString& value);
  bool selfPurchased() const { return bought; }
  void setSelfPurchased(bool on);
  QString proofUrl() const { return proof; }
  QString guidanceUrl() const;

  // Whether results may still be applied: shown, same user, same account generation.
  bool current() const;

  // Replacements (tests): the question dialog, the transport each step runs on.
  void setConfirm(Confirm replacement) { ask = std::move(replacement); }
  void setTransportFactory(TransportFactory factory);
  AiTransport* transport() const { return currentTransport; }

  // Steps, each completing when it ended (also when refused or dropped).
  QCoro::Task<> load();
  QCoro::Task<> save(bool validate = true);
  QCoro::Task<> action(std::function<QCoro::Task<>()> task);
  QCoro::Task<> extract(bool manual);
  QCoro::Task<> generate(bool recover);
  QCoro::Task<> saveSettings();
  QCoro::Task<> testConnection();
  QCoro::Task<> chooseService(bool customChoice);
  // "AI 自动分类": the model picks categories from the catalog.
  QCoro::Task<> autoClassify();
  // The proof picked, uploaded to the site's image host and kept; not a step (`uploading`).
  QCoro::Task<> uploadProof();
  // The import record, or none when the import was refused, declined or went stale.
  QCoro::Task<std::optional<AiImport>> importDraft();
  // "label：value" of each confirmed work fact.
  QStringList factLines() const;
  // What the workbench's metadata tool opens over ({title, body, tool, sources}); without sources
  // the status asks for them and the map is empty.
  Q_INVOKABLE QVariantMap metadataOpening();
  // The facts the user confirmed in the workbench.
  Q_INVOKABLE void takeMetadata(const QVariant& facts);
  // A draft edited elsewhere (the workbench) comes back: facts are part of its body now.
  void takeOrganizedBody(const QString& html, const QString& statusText);

  // The kind chosen by hand: the AI's categories go, a new proposal for the kind comes.
  Q_INVOKABLE void chooseKind(const QString& id);
  Q_INVOKABLE void chooseKindAt(int index);
  // The rule-based proposal from the sources (no AI call).
  void recommendSourceCategories();
  // The picker's initial choice and its answer (none when it was dismissed).
  Q_INVOKABLE QVariantList pickerSelection() const;
  Q_INVOKABLE void takePickedCategories(const QVariant& ids);
  // "使用已确认分类": without a proposal, ticking runs the AI classification instead.
  Q_INVOKABLE void setUseCategories(bool on);
  Q_INVOKABLE void removeProof();
  // "套用投稿格式".
  Q_INVOKABLE void applyTitleFormat();
  // The text of "官网规范辅助检查" over the preview; empty without rules or a draft.
  Q_INVOKABLE QString guideReport() const;
  // The file the view's picker chose ("" for none).
  Q_INVOKABLE void imageChosen(const QUrl& file);
  // Tests pick the file and answer the upload's questions themselves.
  shared::Feedback& feedbackHooks() { return said; }

  Q_INVOKABLE void startAutoClassify();
  Q_INVOKABLE void startUploadProof();
  Q_INVOKABLE void startLoad();
  Q_INVOKABLE void startExtract(bool manual);
  Q_INVOKABLE void startGenerate(bool recover);
  Q_INVOKABLE void startSaveSettings();
  Q_INVOKABLE void startTestConnection();
  Q_INVOKABLE void startChooseService(bool customChoice);
  Q_INVOKABLE void startImport();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void setSourceTitle(int index, const QString& text);
  Q_INVOKABLE void setSourceText(int index, const QString& text);
  // The dialog goes away: no later result is applied, requests in flight are aborted.
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void appStateChanged();
  void changed();
  // A new set of sources (their fields are rebuilt from it).
  void sourcesChanged();
  // The import record is ready (importDraft's result, for views that started it).
  void importReady();
  // The view opens its image picker and answers with imageChosen.
  void imagePickRequested();

 public:
  // The record of the last import that was ready (taken once).
  std::optional<AiImport> takeImport();

 private:
  struct Step {
    int number = 0;
    QPointer<AiTransport> transport;
  };
  bool stepCurrent(const Step& step) const;
  Step begin() const;
  void setStatus(const QString& text);
  void replaceTransport();
  void dropDraft();
  QCoro::Task<> saveStep();
  QCoro::Task<> testStep();
  QCoro::Task<> extractStep(bool manual);
  QCoro::Task<> generateStep(bool recover);
  QCoro::Task<Json> cachedSource(QPointer<AiTransport> transport, QString link);
  QCoro::Task<> verify();
  QCoro::Task<bool> question(QString title, QString body, QString actionLabel);
  QCoro::Task<AiDraft> builtinDraft(Step step, Json request);
  QCoro::Task<> classifyStep();
  void setProposal(const QList<qint64>& ids);
  void notify() { Q_EMIT changed(); }

  QPointer<AppState> state;
  QPointer<QQuickItem> view;
  qint64 owner = 0;
  int generation = 0;
  bool bound = false;  // owner and generation taken
  bool closed = false;
  AiTransport* currentTransport = nullptr;
  TransportFactory makeTransport;
  Confirm ask;
  int runCounter = 0;
  bool isRunning = false;
  bool isUploading = false;
  QString statusLine;
  int batchesDone = 0;
  int batchesTotal = 0;
  bool pagesStep = false;  // the progress counts source pages, not translation batches
  bool ready = false;
  bool readOk = false;
  AiSettings settings;
  bool plainCopy = false;
  struct Choices {
    bool replaceTitle = true;
    bool importBody = true;
    bool replaceCover = false;
    bool appendBody = true;
  } choices;
  QString workKind = QStringLiteral("other");
  bool kindFixed = false;
  bool imagesByAi = false;
  bool bought = false;
  QString proof;
  QString proposalLabel;
  QString proposalNote;
  std::optional<QSet<qint64>> chosenCategories;
  bool takeCategories = false;
  std::optional<SubmissionGuidance> guidance;
  QString authorField;
  QString dateField;
  QString traitsField;
  shared::Feedback said = shared::Feedback::at(nullptr, QStringLiteral("assistant"));
  shared::ViewAnswer imageAnswer;
  Json metadata = Json::array();
  Json sources = Json::array();
  int version = 0;
  std::optional<AiDraft> draft;
  std::optional<Json> kept;  // the request of the last generation, for "恢复结果"
  QString linkField;
  QString materialField;
  QString titleField;
  std::optional<AiImport> readyImport;
};
