#pragma once
// An editing session over one visual surface: the undo history of the body and the tool edits
// applied to it. Typing in the surface is recorded as typing (merged into bursts); a tool edit
// first stores the live state, then records the tool's snapshot and loads it into the surface.
// The post editor's own state builds on the same steps; the standalone editing window and the
// tests use this one.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>

#include "core/editor/editor_history.h"
#include "ui/editor/editor_commands.h"

#include "ui/editor/visual_editor_surface.h"

class VisualEditorSession : public QObject, public EditorCommands {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(VisualEditorSurface* surface READ surface WRITE setSurface NOTIFY surfaceChanged)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)

 public:
  explicit VisualEditorSession(QObject* parent = nullptr);
  ~VisualEditorSession() override;

  VisualEditorSurface* surface() const { return view; }
  void setSurface(VisualEditorSurface* value);
  bool canUndo() const override { return history && history->canUndo(); }
  bool canRedo() const override { return history && history->canRedo(); }

  // Opens a body: loads the surface and starts a fresh history.
  Q_INVOKABLE void open(const QString& source);
  Q_INVOKABLE void wrap(const QString& opening, const QString& closing);
  Q_INVOKABLE void insert(const QString& markup);
  Q_INVOKABLE void clearFormat();
  // The image menu of an image atom: its entries ({value, label}) for the slice, none without an
  // img element.
  Q_INVOKABLE QVariantList imageMenuEntries(const QString& slice) const;
  Q_INVOKABLE QString imageAddress(const QString& slice) const;
  // Deletes the image atom [start, end) or flips its blur, while the body is still `body`.
  Q_INVOKABLE void deleteImage(int start, int end, const QString& body);
  Q_INVOKABLE void toggleImageBlur(int start, int end, const QString& slice, const QString& body);
  // A key pressed in the body: the body's shortcuts this window has (bold, italic, underline,
  // undo, redo); false for any other press.
  Q_INVOKABLE bool shortcut(int key, int modifiers);
  Q_INVOKABLE void undo() override;
  Q_INVOKABLE void redo() override;

  // Puts a captured selection (source offsets) back into the surface.
  void restore(const EditorSnapshot& snapshot) override;
  void selectAll() override;
  // The live body and selection in source offsets.
  EditorSnapshot capture() const override;
  // Records a tool's result as one step and shows it; a body over 1,000,000 characters is refused.
  void apply(const EditorSnapshot& snapshot) override;

 Q_SIGNALS:
  void surfaceChanged();
  void historyChanged();
  void message(const QString& text);

 private:
  void typed();
  void show(const EditorSnapshot& snapshot);

  QPointer<VisualEditorSurface> view;
  std::unique_ptr<EditorHistory> history;
};
