#pragma once
// Binds a Qt Quick TextEdit to the visual editor's model: fills the edit's QTextDocument run by
// run from the controller's atoms (styles as character formats, images and components as inline
// objects), turns every change the user makes to the document into a visible edit of the
// controller, patches back only the window that changed, and restores the selection.
//
// The document's own undo is off (the editor keeps its own history); the TextEdit is in plain
// text mode so that paste and drop insert plain text only; input-method pre-edit text lives in
// the layout, not the document, and reaches the controller only when it is committed.
//
// QML: `VisualEditorSurface { textEdit: edit; windowWidth: … }`, then `load(source)`. Owners in
// C++ reach the controller through `controller()` (its source, offset maps and callbacks).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QTextCharFormat>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include "core/editor/visual_html_controller.h"

class QTextBlock;
class QTextDocument;
class VisualTextObjects;

class VisualEditorSurface : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* textEdit READ textEdit WRITE setTextEdit NOTIFY textEditChanged)
  Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
  Q_PROPERTY(double objectWidth READ objectWidth NOTIFY layoutChanged)
  // The least height of a line in pixels; 0 leaves the font's own.
  Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY layoutChanged)
  Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
  // A field narrower than this has not been laid out yet: its text waits for its width.
  Q_PROPERTY(double leastWidth READ leastWidth CONSTANT)

 public:
  explicit VisualEditorSurface(QObject* parent = nullptr);
  ~VisualEditorSurface() override;

  QQuickItem* textEdit() const { return edit; }
  void setTextEdit(QQuickItem* item);
  double windowWidth() const { return window; }
  void setWindowWidth(double value);
  double lineHeight() const { return linePixels; }
  void setLineHeight(double value);
  // The inline objects' width: 280, or on a window narrower than 700 its width less 112 within
  // 100..280.
  double objectWidth() const;
  QString source() const { return model.source(); }
  static constexpr double kLeastWidth = 120;
  double leastWidth() const { return kLeastWidth; }
  // What the document was given since the start, for tests that keep these from growing with
  // the body: whole fills, and patches of a changed window.
  int fills() const { return fillCount; }
  int patches() const { return patchCount; }
  // Inline objects the field drew since the start: it draws those of the lines it builds again,
  // so an edit that redraws more than the lines in view shows here.
  int objectDraws() const;
  // Parses of the whole body by the model: edits, undo and the tools parse only around their
  // change.
  int wholeParses() const { return model.wholeParses(); }

  VisualHtmlController& controller() { return model; }
  QTextDocument* document() const;

  // Loads a source; the selection in source offsets (-1: the end of the visible text).
  Q_INVOKABLE void load(const QString& source, int start = -1, int end = -1);
  // Selects between two source offsets (the caret at `end`), or between two visible offsets.
  void select(int start, int end);
  void selectVisible(int from, int to);
  // Writes a new visible text with its selection as if the user had typed it: the controller
  // turns it into a source edit, the view redraws, and `edited` reports it like typing.
  void type(const QString& visible, int base, int extent);
  // The edit's selection in source offsets: {start, end}.
  Q_INVOKABLE QVariantMap sourceSelection() const;
  // A primary or secondary press at a document position on an inline object: shows an image,
  // opens its menu, or edits a component. False when no object is there.
  // A press at a point of the edit (its own coordinates) on an inline object: a primary press
  // shows an image or edits a component, a secondary one opens an image's menu. False when no
  // object is there (the caller opens the context menu instead).
  Q_INVOKABLE bool activateAt(QPointF point, bool secondary, QPointF globalPosition);
  // The tooltip of the inline object at a point, or an empty text.
  Q_INVOKABLE QString tooltipAt(QPointF point) const;

 Q_SIGNALS:
  void textEditChanged();
  void layoutChanged();
  void sourceChanged();
  // After the user's edit was written into the source.
  void edited();
  void message(const QString& text);
  void showImage(const QString& address);
  void imageMenu(int start, int end, const QString& slice, QPointF globalPosition);
  void editImage(int start, int end, const QString& slice);
  void editComponent(int start, int end, const QString& slice);

 private:
  void attach();
  void onContentsChange(int position, int removed, int added);
  // Replaces document positions [from, to) by the controller's visible [from, visibleTo).
  void patch(qsizetype from, qsizetype to, qsizetype visibleTo);
  void render(class QTextCursor& cursor, qsizetype from, qsizetype to);
  void fillAll();
  void restoreSelection();
  // The least line height of a block: the field's, or a taller one its line-height styles set.
  double blockHeight(const QTextBlock& block) const;
  void applyLineHeights(int from, int to);
  void reconcile();
  // Whether the document draws the visible [from, to), within one line, in the model's styles.
  bool drawnAsModel(qsizetype from, qsizetype to);
  std::optional<VisualHtmlController::ObjectAt> objectAtPoint(QPointF point) const;
  const QTextCharFormat& formatOf(int style);
  void redrawImage(const QString& address);
  QString documentText(int from, int to) const;

  QPointer<QQuickItem> edit;
  QPointer<QTextDocument> doc;
  VisualHtmlController model;
  VisualTextObjects* objects = nullptr;
  double window = 1280;
  double linePixels = 0;
  int drawings = 0;  // images redrawn since the start
  bool patching = false;
  // The edit had no width yet: laying the whole text out at width 0 (a line per character) is
  // the slowest thing a text field can do, so the document is filled once it has one.
  bool fillDeferred = false;
  int fillCount = 0;
  int patchCount = 0;
  bool reconcilePending = false;
  QString shown;  // what the document holds, while it is known without reading it back
  bool shownKnown = false;
  qsizetype dirtyFrom = -1;  // the window the user changed, to be drawn in the model's styles
  qsizetype dirtyTo = -1;
  std::vector<QTextCharFormat> formats;  // by style index
};
