#pragma once
// The submission toolbox ("投稿工具箱") behind SubmissionWorkbench.qml: ten tools that check,
// reorganise or complete a post (title, body, sources, categories) and hand a WorkbenchChange back
// to whoever opened it. Seven tools can call an AI (the built-in service or the user's endpoint);
// the others work on the machine or read the site's search. One step runs at a time; a step that
// resumes after the workbench was closed, or after an account switch, leaves no trace. Nothing is
// published and nothing but the habits and the AI settings is stored.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "base/json.h"
#include "core/editor/editor_snapshot.h"
#include "core/state/app_state.h"
#include "core/submission/workbench_change.h"
#include "ui/workbench/workbench_results_model.h"

class AiTransport;

class SubmissionWorkbenchState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // What the opener gives; set before the workbench is used, never changed afterwards.
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
  Q_PROPERTY(QString guideKind READ guideKind WRITE setGuideKind NOTIFY changed)
  Q_PROPERTY(QString thumb READ thumb WRITE setThumb NOTIFY changed)
  Q_PROPERTY(QVariantList sources READ sourceList WRITE setSourceList NOTIFY changed)
  Q_PROPERTY(QVariantList categories READ categoryList WRITE setCategoryList NOTIFY changed)
  Q_PROPERTY(qint64 postId READ postId WRITE setPostId NOTIFY changed)
  Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY changed)
  // The tool chooser.
  Q_PROPERTY(QVariantList tools READ tools CONSTANT)
  Q_PROPERTY(QString task READ task NOTIFY changed)
  Q_PROPERTY(QString taskLabel READ taskLabel NOTIFY changed)
  Q_PROPERTY(QString taskSubtitle READ taskSubtitle NOTIFY changed)
  Q_PROPERTY(QString taskIcon READ taskIcon NOTIFY changed)
  Q_PROPERTY(bool toolsOpen READ toolsOpen NOTIFY changed)
  // The running step and its outcome.
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool current READ current NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString result READ result NOTIFY changed)
  Q_PROPERTY(bool showsResults READ showsResults NOTIFY changed)
  // The body before and the result after, as the reader shows them (download cards inline).
  Q_PROPERTY(QString bodyPreview READ bodyPreview NOTIFY changed)
  Q_PROPERTY(QString resultPreview READ resultPreview NOTIFY changed)
  Q_PROPERTY(bool canApply READ canApply NOTIFY changed)
  Q_PROPERTY(WorkbenchResultsModel* results READ results CONSTANT)
  // The text fields; they keep their text when the tool changes.
  Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY changed)
  Q_PROPERTY(QString extraSource READ extraSource WRITE setExtraSource NOTIFY changed)
  Q_PROPERTY(QString shareText READ shareText WRITE setShareText NOTIFY changed)
  Q_PROPERTY(QString duplicateQuery READ duplicateQuery WRITE setDuplicateQuery NOTIFY changed)
  // The AI service.
  Q_PROPERTY(bool custom READ custom WRITE setCustom NOTIFY changed)
  Q_PROPERTY(QString aiAddress READ aiAddress WRITE setAiAddress NOTIFY changed)
  Q_PROPERTY(QString aiKey READ aiKey WRITE setAiKey NOTIFY changed)
  Q_PROPERTY(QString aiModel READ aiModel WRITE setAiModel NOTIFY changed)
  Q_PROPERTY(bool configLoaded READ configLoaded NOTIFY changed)
  // The habits being edited.
  Q_PROPERTY(int font READ font WRITE setFont NOTIFY changed)
  Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY changed)
  Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
  // Texts of the current tool's panel.
  Q_PROPERTY(bool aiTool READ aiTool NOTIFY changed)
  Q_PROPERTY(bool takesInstruction READ takesInstruction NOTIFY changed)
  Q_PROPERTY(bool takesSources READ takesSources NOTIFY changed)
  Q_PROPERTY(QString instructionLabel READ instructionLabel NOTIFY changed)
  Q_PROPERTY(QString instructionHint READ instructionHint NOTIFY changed)
  Q_PROPERTY(QString sourcesTitle READ sourcesTitle NOTIFY changed)
  Q_PROPERTY(QString selectionNotice READ selectionNotice NOTIFY changed)
  Q_PROPERTY(QString serviceTitle READ serviceTitle NOTIFY changed)
  Q_PROPERTY(QString aiButtonLabel READ aiButtonLabel NOTIFY changed)
  Q_PROPERTY(bool canRunAi READ canRunAi NOTIFY changed)
  Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)

 public:
  using Confirm = std::function<QCoro::Task<bool>(QString title, QString body, QString action)>;

  explicit SubmissionWorkbenchState(QObject* parent = nullptr);
  ~SubmissionWorkbenchState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return view; }
  void setContext(QQuickItem* item);
  QString title() const { return postTitle; }
  void setTitle(const QString& value);
  QString body() const { return postBody; }
  void setBody(const QString& value);
  QString guideKind() const { return kind; }
  void setGuideKind(const QString& value);
  QString thumb() const { return cover; }
  void setThumb(const QString& value);
  QVariantList sourceList() const;
  void setSourceList(const QVariantList& value);
  void setSources(Json materials);
  QVariantList categoryList() const;
  void setCategoryList(const QVariantList& value);
  qint64 postId() const { return editedPost; }
  void setPostId(qint64 value);
  bool embedded() const { return inside; }
  void setEmbedded(bool value);
  // The editor text with its selection, for the selection tool.
  void setSnapshot(std::optional<EditorSnapshot> value);
  Q_INVOKABLE void setSnapshotText(const QString& text, int start, int end, bool html);

  QVariantList tools() const;
  QString task() const { return tool; }
  QString taskLabel() const;
  QString taskSubtitle() const;
  QString taskIcon() const;
  bool toolsOpen() const { return gridOpen; }
  bool busy() const { return running; }
  // Mounted, same user, same account generation as when the workbench opened.
  bool current() const;
  QString error() const { return errorLine; }
  QString result() const { return proposed; }
  const QStringList& notes() const { return noteLines; }
  const Json& metadata() const { return facts; }
  const QList<int>& selected() const { return ticked; }
  const Json& duplicates() const { return found; }
  bool showsResults() const;
  QString bodyPreview() const { return shownBody; }
  QString resultPreview() const { return shownResult; }
  bool canApply() const;
  WorkbenchResultsModel* results() const { return resultRows; }

  QString instruction() const { return instructionField; }
  void setInstruction(const QString& value);
  QString extraSource() const { return pastedSource; }
  void setExtraSource(const QString& value);
  QString shareText() const { return shareField; }
  void setShareText(const QString& value);
  QString duplicateQuery() const { return queryField; }
  void setDuplicateQuery(const QString& value);

  bool custom() const { return useCustom; }
  void setCustom(bool value);
  QString aiAddress() const { return address; }
  void setAiAddress(const QString& value);
  QString aiKey() const { return key; }
  void setAiKey(const QString& value);
  QString aiModel() const { return model; }
  void setAiModel(const QString& value);
  bool configLoaded() const { return settingsRead; }

  int font() const { return fontSize; }
  void setFont(int value);
  double lineHeight() const { return lineSpacing; }
  void setLineHeight(double value);
  bool compact() const { return compactSpacing; }
  void setCompact(bool value);

  bool aiTool() const;
  bool takesInstruction() const;
  bool takesSources() const;
  QString instructionLabel() const;
  QString instructionHint() const;
  QString sourcesTitle() const;
  QString selectionNotice() const;
  QString serviceTitle() const;
  QString aiButtonLabel() const;
  bool canRunAi() const { return !running && settingsRead; }
  QString backLabel() const;

  // The request sources {url, text}: the handed-in materials, then the pasted text.
  Json actualSources() const;
  // The transport of this workbench (tests shorten its clocks or point it elsewhere).
  AiTransport* transport() const { return aiTransport; }
  void setTransport(AiTransport* replacement);
  void setConfirm(Confirm replacement) { ask = std::move(replacement); }
  // The change handed back by the last apply.
  const std::optional<WorkbenchChange>& lastChange() const { return handedBack; }

  // Takes the account and the habits and starts reading the AI settings; called once the opener
  // has set the inputs (the view does it when it completes).
  Q_INVOKABLE void open(const QString& startTool);
  QCoro::Task<> loadConfig();

  // Steps; each completes when it ended, also when it was refused or dropped.
  QCoro::Task<> perform(std::function<QCoro::Task<>()> step);
  QCoro::Task<> runAi();
  QCoro::Task<> saveHabits();
  QCoro::Task<> restoreHabits();
  QCoro::Task<> makeDownloads();
  QCoro::Task<> findDuplicates();
  QCoro::Task<> localCheck();
  QCoro::Task<> localMetadata();

  Q_INVOKABLE void reset(const QString& key);
  Q_INVOKABLE void toggleTools();
  Q_INVOKABLE void startAi();
  Q_INVOKABLE void startSaveHabits();
  Q_INVOKABLE void startRestoreHabits();
  Q_INVOKABLE void previewHabits();
  Q_INVOKABLE void startDownloads();
  Q_INVOKABLE void startDuplicates();
  Q_INVOKABLE void startLocalCheck();
  Q_INVOKABLE void startLocalMetadata();
  Q_INVOKABLE void proofreadChecks();
  Q_INVOKABLE void toggleFact(int index);
  // Hands the result back through `applied`, or sets the error line when it cannot.
  Q_INVOKABLE void applyResult();
  // The workbench goes away: the transport closes and no later result is taken.
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void changed();
  // {"organizedHtml", "metadata"}: the WorkbenchChange for the opener.
  void applied(const QVariantMap& change);

 private:
  void notify();
  void showResults();
  QString target() const;
  QCoro::Task<QStringList> guidanceNotes();
  QCoro::Task<bool> question(QString title, QString text, QString action);
  QCoro::Task<> runAiStep();
  QCoro::Task<> duplicatesStep();

  QPointer<AppState> state;
  QPointer<QQuickItem> view;
  qint64 owner = 0;
  int accountGeneration = 0;
  bool opened = false;
  bool closed = false;
  QString postTitle;
  QString postBody;
  QString kind = QStringLiteral("other");
  QString cover;
  Json sources = Json::array();
  QList<qint64> selectedCategories;
  std::optional<EditorSnapshot> snapshot;
  qint64 editedPost = 0;
  bool inside = false;

  QString tool = QStringLiteral("command");
  bool gridOpen = false;
  bool running = false;
  QString errorLine;
  QString proposed;
  QString shownBody;
  QString shownResult;
  QStringList noteLines;
  Json facts = Json::array();
  QList<int> ticked;
  Json found = Json::array();
  WorkbenchResultsModel* resultRows;

  QString instructionField;
  QString pastedSource;
  QString shareField;
  QString queryField;

  AiTransport* aiTransport = nullptr;
  Confirm ask;
  bool useCustom = false;
  bool settingsRead = false;
  QString address;
  QString key;
  QString model;

  int fontSize = 17;
  double lineSpacing = 1.8;
  bool compactSpacing = false;

  std::optional<WorkbenchChange> handedBack;
};
