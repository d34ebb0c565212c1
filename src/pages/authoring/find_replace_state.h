#pragma once
// The post editor's find and replace dialog: plain, case-sensitive, in the view the editor shows
// (the source in HTML mode, only the visible text in the visual mode). Each step runs at once on
// the body as it is and leaves its result in the status line; FindReplace.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "pages/authoring/post_editor_state.h"

class FindReplaceState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PostEditorState* editor READ editor WRITE setEditor NOTIFY changed)
  Q_PROPERTY(QString findText READ findText WRITE setFindText NOTIFY changed)
  Q_PROPERTY(QString replacement READ replacement WRITE setReplacement NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(int maxFind READ maxFind CONSTANT)
  Q_PROPERTY(int maxReplacement READ maxReplacement CONSTANT)

 public:
  explicit FindReplaceState(QObject* parent = nullptr);

  PostEditorState* editor() const { return owner; }
  void setEditor(PostEditorState* value);
  QString findText() const { return needle; }
  void setFindText(const QString& value);
  QString replacement() const { return with; }
  void setReplacement(const QString& value);
  QString status() const { return line; }
  int maxFind() const;
  int maxReplacement() const;

  // Each opening starts over: empty fields and the first status line.
  Q_INVOKABLE void reset();
  // "find" (查找下一个), "one" (替换当前) or "all" (全部替换).
  Q_INVOKABLE void run(const QString& mode);

 Q_SIGNALS:
  void changed();

 private:
  void runSource(const QString& mode);
  void runVisual(const QString& mode);
  void report(const QString& text);

  QPointer<PostEditorState> owner;
  QString needle;
  QString with;
  QString line;
};
