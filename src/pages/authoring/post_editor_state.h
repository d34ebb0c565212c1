#pragma once
// One open post editor: the five text fields, the categories and guidance choices, the body held
// as HTML source and kept in step with its second view, the local draft saved 650 ms after the
// last change, and the road to the site (checks, confirmation, conflict check, edit lock, the
// write) with the picture uploads and the printable export. PostEditor.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <memory>
#include <optional>

#include "base/json.h"
#include "core/authoring/draft_record.h"
#include "core/editor/editor_history.h"
#include "core/editor/editor_snapshot.h"
#include "core/state/app_state.h"
#include "look/desk_route.h"
#include "pages/authoring/body_bytes.h"
#include "pages/authoring/body_views.h"
#include "ui/page_feedback.h"

#include "ui/editor/field_text.h"
#include "ui/editor/visual_editor_surface.h"

namespace post_editor {
inline constexpr qsizetype maxBody = 1000000;
// The live preview follows the body once typing pauses this long, not at every key.
inline constexpr int previewPauseMs = 400;
inline constexpr int maxTitle = 500;  // code points
inline constexpr int autosaveMs = 650;
// The statuses the user may choose: publishing needs the site's "publish_posts" permission.
QVariantList statusChoices(const std::optional<Json>& user);
// The confirmation's note on the posting guidance; `issues` none means the check could not run.
QString guidanceNote(const std::optional<QStringList>& issues);
// The image element an upload inserts.
QString imageMarkup(const QString& url);
}  // namespace post_editor

// The body with a selection, in source offsets.
struct BodyEdit {
  QString text;
  qsizetype start = 0;
  qsizetype end = 0;
};

class PostEditorState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(DeskRoute route READ route WRITE setRoute NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
  Q_PROPERTY(QString thumb READ thumb WRITE setThumb NOTIFY changed)
  Q_PROPERTY(QString tagText READ tagText WRITE setTagText NOTIFY changed)
  Q_PROPERTY(QString schedule READ schedule WRITE setSchedule NOTIFY changed)
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
  Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
  Q_PROPERTY(QVariantList statusChoices READ statusChoices NOTIFY changed)
  Q_PROPERTY(QString oldStatus READ oldStatus NOTIFY changed)
  Q_PROPERTY(QVariantList categoryIds READ categoryList NOTIFY changed)
  Q_PROPERTY(int titleLimit READ titleLimit CONSTANT)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool htmlMode READ htmlMode WRITE setHtmlMode NOTIFY changed)
  Q_PROPERTY(bool focusMode READ focusMode WRITE setFocusMode NOTIFY changed)
  Q_PROPERTY(bool livePreview READ livePreview WRITE setLivePreview NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
  Q_PROPERTY(bool submitted READ submitted NOTIFY changed)
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
  Q_PROPERTY(QString previewHtml READ previewHtml NOTIFY previewChanged)
  // The settings file has no room for this draft: the page offers the printable export.
  Q_PROPERTY(bool roomShort READ roomShort NOTIFY changed)
  Q_PROPERTY(QString draftKey READ draftKey NOTIFY changed)

 public:
  explicit PostEditorState(QObject* parent = nullptr);
  ~PostEditorState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  DeskRoute route() const { return current; }
  void setRoute(const DeskRoute& value);
  QQuickItem* context() const { return feedback.context; }
  void setContext(QQuickItem* item);
  // Tests answer the questions, the file panels and the opener themselves.
  shared::Feedback& feedbackHooks() { return feedback; }
  // The visual view of the body; none keeps the source mirror.
  void setBodyView(std::unique_ptr<BodyView> view);
  BodyView& bodyView() const { return *visual; }
  // The page's visual editing surface becomes the visual view.
  Q_INVOKABLE void attachSurface(VisualEditorSurface* surface);

  QString title() const { return fields.title; }
  void setTitle(const QString& value);
  QString content() const { return fields.content; }
  void setContent(const QString& value);
  QString thumb() const { return fields.thumb; }
  void setThumb(const QString& value);
  QString tagText() const { return fields.tagText; }
  void setTagText(const QString& value);
  QString schedule() const { return fields.schedule; }
  void setSchedule(const QString& value);
  QString status() const { return fields.status; }
  void setStatus(const QString& value);
  QString statusLabel() const;
  QVariantList statusChoices() const;
  QString oldStatus() const { return fields.oldStatus; }
  QVariantList categoryList() const;
  int titleLimit() const { return post_editor::maxTitle; }
  QString message() const { return notice; }
  bool htmlMode() const { return fields.htmlMode; }
  void setHtmlMode(bool on);
  bool focusMode() const { return focusing; }
  void setFocusMode(bool on);
  bool livePreview() const { return previewing; }
  void setLivePreview(bool on);
  double fontSize() const { return fields.fontSize; }
  void setFontSize(double size);
  bool loading() const { return isLoading; }
  bool busy() const { return isBusy; }
  bool dirty() const { return isDirty; }
  bool canUndo() const { return history && history->canUndo(); }
  bool canRedo() const { return history && history->canRedo(); }
  bool submitted() const { return wasSubmitted; }
  bool loadFailed() const;
  QString previewHtml() const { return preview; }
  bool roomShort() const { return noRoom; }
  // How often the preview was built (tests keep it from following every key).
  int previewBuilds() const { return previewCount; }
  // How often the draft's room in the settings file was measured (tests keep it from following
  // every key).
  int roomMeasures() const { return roomCount; }
  QString draftKey() const;
  const DraftRecord& draft() const { return fields; }
  // The account the editor was opened for; results of dialogs apply only while it is signed in.
  qint64 ownerUid() const { return owner; }
  bool autosavePending() const { return autosave.isActive(); }

  // The body as it is checked, sent and exported: the source without empty editing markup.
  QString bodyHtml() const;
  Json snapshot() const;
  BodyEdit captureEdit() const;
  EditorSnapshot captureSnapshot() const;
  // The one entry of a programmatic body change (toolbar, dialogs, uploads): refused over
  // 1,000,000 characters, else recorded as one undo step and shown in both views.
  void applyEdit(const BodyEdit& edit);
  void applySnapshot(const EditorSnapshot& snapshot);
  // Undo (false) or redo (true); nothing while busy.
  Q_INVOKABLE void undoEdit(bool redo);
  // A short floating message through the window's message host.
  void showMessage(const QString& text);
  void replaceCategories(const QList<qint64>& ids);
  // What an assistant's import carries besides title, cover, categories and body.
  void takeGuide(const QString& kind, bool aiImages, Json sourceMaterials);
  // Opens the category picker over the chosen ids (categoriesRequested); its confirmed set comes
  // back to categoriesChosen and counts only for the account the editor was opened for.
  Q_INVOKABLE void chooseCategories() { runDetached(selectCategories()); }
  Q_INVOKABLE void categoriesChosen(const QVariantList& ids);

  // The source view's field: its own edits become the body; the body is shown in it.
  Q_INVOKABLE void takeSource(FieldText* field);
  Q_INVOKABLE void showSource(FieldText* field);
  // The source view's selection (the view reports every move).
  Q_INVOKABLE void setSelection(int start, int end);
  // Selects a source range in the source view.
  void showSelection(qsizetype start, qsizetype end);
  Q_INVOKABLE void zoom(int step);
  Q_INVOKABLE void save() { runDetached(saveLocal()); }
  Q_INVOKABLE void submitPost() { runDetached(submit()); }
  Q_INVOKABLE void uploadImage(bool cover) { runDetached(upload(cover)); }
  // "save": save only; "open": save and open in the browser.
  Q_INVOKABLE void exportPrintable(bool openAfter) { runDetached(exportPost(openAfter)); }
  // The view's answers to the file panels.
  Q_INVOKABLE void imageChosen(const QUrl& file);
  Q_INVOKABLE void savePathChosen(const QUrl& file);

  QCoro::Task<> load();
  QCoro::Task<> saveLocal();
  QCoro::Task<> submit();
  QCoro::Task<> upload(bool cover);
  QCoro::Task<std::optional<QString>> uploadForDialog();
  QCoro::Task<> exportPost(bool openAfter);
  QCoro::Task<> selectCategories();

 Q_SIGNALS:
  void changed();
  // A local save went through.
  void draftSaved();
  // The view puts the source selection here (after a programmatic edit).
  void selectionRequested(int start, int end);
  // The body field takes the focus (after an applied edit).
  void focusRequested();
  void imagePickRequested();
  void categoriesRequested(const QVariantList& ids);
  void savePathRequested(const QString& suggestedName);
  void previewChanged();

 private:
  void start();
  void markChanged();
  void sourceChanged(const QString& text);
  void visualChanged();
  void renderEdit(const BodyEdit& edit);
  void recordTyping();
  void runDetached(QCoro::Task<> task);
  void installPickers();
  QCoro::Task<std::optional<QString>> uploadedImage();
  // The last save of a page that closes (leaves its window or ends).
  void closeSave();
  // Whether the draft as it is now still fits the settings file; says so at once when not.
  // `exact`: measured against the file as it is now, not the room measured last.
  void checkRoom(bool exact);
  // The size of the draft's record without its body as the settings file would hold it.
  qint64 bareBytes() const;
  void buildPreview();
  QCoro::Task<> previewInBackground(quint64 ticket, QString body);

  QPointer<AppState> state;
  DeskRoute current;
  bool routeGiven = false;
  bool started = false;
  shared::Feedback feedback = shared::Feedback::at(nullptr, QStringLiteral("editor"));
  shared::ViewAnswer imageAnswer;
  shared::ViewAnswer saveAnswer;
  std::unique_ptr<BodyView> visual;
  std::unique_ptr<EditorHistory> history;  // made once the body is loaded
  DraftRecord fields;
  qint64 owner = 0;
  qsizetype selectionStart = -1;
  qsizetype selectionEnd = -1;
  QString notice;
  bool syncing = false;
  bool listening = false;
  bool focusing = false;
  bool previewing = true;
  bool isLoading = true;
  bool isBusy = false;
  bool isDirty = false;
  bool wasSubmitted = false;
  bool savedAtClose = false;  // the close save ran and nothing changed since
  bool noRoom = false;
  BodyBytes bodyBytes;                 // the body's size in the settings file
  std::optional<qint64> measuredRoom;  // the room the file had for the draft when last measured
  int roomCount = 0;
  QString roomNote;  // the notice that says so, while it is shown
  QTimer autosave;
  QTimer previewPause;
  QString preview;
  QString previewOf;  // the body the preview shows
  int previewCount = 0;
  quint64 previewTicket = 0;
  // The window's content while the page is in it: a failure of the save at close shows there.
  QPointer<QQuickItem> windowRoot;
};
