#pragma once
// The post editor's tools: the desktop toolbar, the narrow-window tools and the sheet "排版与插入",
// the small editing commands they share with the shortcuts (wrap, insert, lists, indents, clear
// formatting, today's date, select all, zoom, focus mode, undo), the colour and font-size choosers
// and the status line. Tools that open a dialog are announced through `dialogRequested` with the
// dialog's kind; the page opens it.
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include "core/editor/editor_snapshot.h"
#include "pages/authoring/post_editor_state.h"
#include "ui/editor/editor_commands.h"

namespace editor_page {

struct Tool {
  QString key;
  QString tip;  // the tooltip, and the label of tiles and mobile tools
  QString icon;
  QString face;  // a text face instead of the icon ("H1")
};

// In order; each list's labels are those its view shows.
QList<Tool> desktopTools(bool focusMode);
QList<Tool> mobileTools();
QList<Tool> sheetTiles();
// Enabled on the desktop toolbar and the mobile tools (the sheet's tiles never are disabled).
bool toolEnabled(const QString& key, bool busy, bool canUndo, bool canRedo, double fontSize);

inline const QStringList kSwatches{"#322c48", "#8a6adb", "#e797b7", "#e05252", "#e58b32", "#9b8435",
                                   "#3a926c", "#278da0", "#4078ce", "#795aaf", "#777777", "#ffffff"};
inline const QList<int> kFontSizes{12, 14, 16, 18, 20, 24, 28, 32, 36, 48};

// The date in Shanghai (UTC+8) of a moment, "yyyy-MM-dd".
QString shanghaiDate(const QDateTime& moment);
// The number of code points of a text.
qsizetype codePoints(const QString& text);
// The code points of a text that changes a little at a time, counted again only where it
// changed: the status line counts the body at every edit.
class CodePointCount {
 public:
  // `known`: how `text` came from the text of the revision before, when its view says so.
  qsizetype of(const QString& text, const std::optional<VisibleChange>& known = std::nullopt);

 private:
  QString counted;
  std::optional<quint64> countedRevision;  // the view's revision of `counted`, when known
  qsizetype points = 0;
};
// "⌘" in a shortcut text as this platform's primary modifier.
QString withPlatformKeys(const QString& text);

}  // namespace editor_page

class PostEditorTools : public QObject, public EditorCommands {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PostEditorState* editor READ editor WRITE setEditor NOTIFY changed)
  // The tool lists change only with the focus mode; which of their tools are disabled, with what
  // enables them: neither at a keystroke.
  Q_PROPERTY(QVariantList desktopTools READ desktopTools NOTIFY toolsChanged)
  Q_PROPERTY(QVariantList mobileTools READ mobileTools NOTIFY toolsChanged)
  // The keys of the desktop and mobile tools that are disabled now (the sheet's tiles never are).
  Q_PROPERTY(QVariantMap disabledTools READ disabledTools NOTIFY toolStateChanged)
  Q_PROPERTY(QVariantList sheetTiles READ sheetTiles CONSTANT)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(QString modeHint READ modeHint NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QStringList swatches READ swatches CONSTANT)
  Q_PROPERTY(QVariantList fontSizes READ fontSizes CONSTANT)
  Q_PROPERTY(QString helpText READ helpText CONSTANT)
  Q_PROPERTY(QString exportText READ exportText CONSTANT)
  Q_PROPERTY(QString saveKeys READ saveKeys CONSTANT)
  Q_PROPERTY(QString submitKeys READ submitKeys CONSTANT)

 public:
  explicit PostEditorTools(QObject* parent = nullptr);

  PostEditorState* editor() const { return owner; }
  void setEditor(PostEditorState* value);
  QVariantList desktopTools() const;
  QVariantList mobileTools() const;
  QVariantList sheetTiles() const;
  QVariantMap disabledTools() const { return disabledNow; }
  QString statusLine() const;
  QString modeHint() const;
  QString subtitle() const;
  QStringList swatches() const { return editor_page::kSwatches; }
  QVariantList fontSizes() const;
  QString helpText() const;
  QString exportText() const;
  QString saveKeys() const;
  QString submitKeys() const;

  // A tool by its key; `fromSheet` is the sheet's variant of it (no empty-selection message for
  // clearing, the plain placeholder for the wraps).
  Q_INVOKABLE void run(const QString& key, bool fromSheet = false);
  // A key pressed in the body: runs its shortcut's tool; false when the press is no shortcut.
  Q_INVOKABLE bool shortcut(int key, int modifiers);
  Q_INVOKABLE void wrap(const QString& opening, const QString& closing,
                        const QString& placeholder = QStringLiteral("文字"));
  Q_INVOKABLE void insert(const QString& markup);
  // The extra kinds that need no dialog: "rainbow" and "blackbar".
  Q_INVOKABLE void extraInline(const QString& kind);
  // A dialog's markup put in place of the selection it was opened on, or of the present one when
  // the body changed meanwhile.
  Q_INVOKABLE void insertResult(const QString& markup);
  // The choosers take the body when they open; a choice made after it changed is dropped.
  Q_INVOKABLE void chooseColor(const QString& color, bool background);
  Q_INVOKABLE void chooseFontSize(int size);
  Q_INVOKABLE void selectAll() override;
  // Whether `run` carries out the tool of this key on this page (the body menu asks).
  Q_INVOKABLE bool offers(const QString& key) const;
  // A body menu entry: its tool when the page has it, else a note that it comes later.
  Q_INVOKABLE void runFromMenu(const QString& key, const QString& label);

  // The picture menu of the visual view and the two edits it makes itself; both need the body
  // as it was when the menu opened (`body`), a free editor and its owner signed in.
  Q_INVOKABLE QVariantList imageMenuEntries(const QString& slice) const;
  Q_INVOKABLE QString imageAddress(const QString& slice) const;
  Q_INVOKABLE void deleteImage(int start, int end, const QString& body);
  Q_INVOKABLE void toggleImageBlur(int start, int end, const QString& slice, const QString& body);
  // The image dialog over an atom, opened on one of its sections ("settings", "replace", …).
  Q_INVOKABLE void editImage(int start, int end, const QString& section);
  // A component of the visual view that was pressed: tables, download cards and external links
  // open their dialog over it; any other is kept as it is, with a note saying so.
  Q_INVOKABLE void editComponent(int start, int end, const QString& markup);

  // The body's context menu works through these.
  EditorSnapshot capture() const override;
  void restore(const EditorSnapshot& snapshot) override;
  void apply(const EditorSnapshot& snapshot) override;
  void undo() override;
  void redo() override;
  bool canUndo() const override;
  bool canRedo() const override;

 Q_SIGNALS:
  void changed();
  void toolsChanged();
  void toolStateChanged();
  // A tool whose dialog the page opens: "find", "help", "export", "color", "background",
  // "fontSize", "sheet", and the dialog kinds of the editor's dialogs ("link", "code", …).
  // `option` is what the dialog opens on (a component's or picture's source range).
  void dialogRequested(const QString& kind, const QVariantMap& option);
  void selectAllRequested(bool htmlMode, int length);

 private:
  void captureForDialog();
  // The editor is free and its owner signed in.
  bool editable() const;

  void editorChanged();

  QPointer<PostEditorState> owner;
  bool listsFocused = false;  // the focus mode the tool lists were built for
  QVariantMap disabledNow;
  std::optional<EditorSnapshot> captured;  // the body as a chooser or dialog opened on it
  mutable editor_page::CodePointCount shownCount;
};
