#pragma once
// The post body's own context menu: the clipboard and link entries and every formatting,
// insertion and tool command in four groups ("文字", "段落", "插入", "工具"). `prepare` captures
// the body and selection when the menu opens; an entry pressed later runs only while the body is
// still what was captured, and on the selection the user had then. Entries whose dialogs are not
// part of this editor report `requested` (and `unavailable`) instead, for the owner to run.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include "core/editor/editor_link.h"
#include "core/editor/editor_snapshot.h"

#include "ui/editor/editor_commands.h"
#include "ui/editor/visual_editor_session.h"

namespace editor_menu {

struct Entry {
  QString key;
  QString label;
  QString icon;
  bool enabled = true;
  bool scissors = false;
};

struct Inputs {
  bool busy = false;
  bool canUndo = false;
  bool canRedo = false;
  bool selection = false;  // the active selection is valid and not empty
  bool link = false;       // a link encloses the selection
  bool canCut = false;
  bool canCopy = false;
  bool canPaste = false;
};

QList<Entry> clipboardEntries(const Inputs& inputs);
QList<Entry> linkEntries(const Inputs& inputs);
inline const QStringList kGroups{"文字", "段落", "插入", "工具"};
QList<Entry> groupEntries(int group, const Inputs& inputs);

// The panel's width and maximum height in a window of the given size.
double panelWidth(double windowWidth);
double panelMaxHeight(double windowHeight);

}  // namespace editor_menu

class EditorContextMenu : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(VisualEditorSession* session READ session WRITE setSession NOTIFY sessionChanged)
  // Any editor that offers EditorCommands; the session is one.
  Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY sessionChanged)
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
  Q_PROPERTY(int group READ group WRITE setGroup NOTIFY changed)
  Q_PROPERTY(QStringList groups READ groups CONSTANT)
  Q_PROPERTY(QVariantList clipboard READ clipboard NOTIFY changed)
  Q_PROPERTY(QVariantList links READ links NOTIFY changed)
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  Q_PROPERTY(double windowWidth MEMBER windowW NOTIFY changed)
  Q_PROPERTY(double windowHeight MEMBER windowH NOTIFY changed)
  Q_PROPERTY(double panelWidth READ panelWidth NOTIFY changed)
  Q_PROPERTY(double panelMaxHeight READ panelMaxHeight NOTIFY changed)

 public:
  explicit EditorContextMenu(QObject* parent = nullptr);

  VisualEditorSession* session() const { return qobject_cast<VisualEditorSession*>(owner.data()); }
  void setSession(VisualEditorSession* value) { setTarget(value); }
  QObject* target() const { return owner; }
  void setTarget(QObject* value);
  bool busy() const { return inputs.busy; }
  void setBusy(bool value);
  int group() const { return shownGroup; }
  void setGroup(int value);
  QStringList groups() const { return editor_menu::kGroups; }
  QVariantList clipboard() const;
  QVariantList links() const;
  QVariantList entries() const;
  double panelWidth() const { return editor_menu::panelWidth(windowW); }
  double panelMaxHeight() const { return editor_menu::panelMaxHeight(windowH); }

  // The menu opens: captures the body, its selection and the link around it; the first group.
  Q_INVOKABLE void prepare(bool canCut, bool canCopy, bool canPaste);
  // An entry was pressed (not the clipboard ones, which the field runs itself).
  Q_INVOKABLE void run(const QString& key);

 Q_SIGNALS:
  void sessionChanged();
  void changed();
  // An entry this menu does not run itself: the owner runs it (or, in `unavailable`, says that
  // it is not part of this editor yet).
  void requested(const QString& key, const QString& label);
  void unavailable(const QString& label);

 private:
  void announce(const editor_menu::Entry& entry);
  EditorCommands* commands() const { return owner ? dynamic_cast<EditorCommands*>(owner.data()) : nullptr; }

  QPointer<QObject> owner;
  editor_menu::Inputs inputs;
  int shownGroup = 0;
  double windowW = 1280;
  double windowH = 820;
  EditorSnapshot captured;
  std::optional<EditorLink> link;
};
