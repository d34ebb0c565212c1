#pragma once
// A long text in a text field, kept without reading the field whole. The field's own edits are
// followed through the document's changes: only the stretch each one replaced is read, so what
// the field holds is known at every keystroke without a pass over the text (the field's `text`
// builds the whole text anew at each change). A text put in is written through the document:
// only the stretch that differs from what the field shows is replaced, in one edit. (Setting the
// field's `text` lays the whole of a long text out again, and resets the lines' pitch, which the
// next edit then sets again: a second layout of the whole text.) New lines take the format of
// the line they go into, so the field's pitch holds from their first layout.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>

class QTextDocument;

class FieldText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)

 public:
  using QObject::QObject;

  QQuickTextDocument* document() const { return quick; }
  void setDocument(QQuickTextDocument* value);
  // Makes the document hold `text`.
  void show(const QString& text);
  // Whether the document holds `text` (line ends as the field gives them).
  bool holds(const QString& text) const;
  // What the document holds, no-break spaces kept (the field's `text` makes them spaces).
  QString text() const;
  // How often the whole document was read since the start, for tests that keep it from
  // happening at each edit.
  int wholeReads() const { return reads; }

 Q_SIGNALS:
  void changed();
  // The field's own edit (a key, a paste, its own undo) changed the text; not one `show` made.
  void typed();

 private:
  void watchViewport();
  // Notes a change of the document: [position, position + removed) became `added` characters.
  void follow(int position, int removed, int added);
  // Brings `held` up to the document: reads the changed stretch, or the whole text when the
  // changes seen do not add up.
  void catchUp() const;
  QString read(int from, int to) const;

  QPointer<QQuickTextDocument> quick;
  QPointer<QTextDocument> doc;
  // The document's text, but for [changedFrom, changedTo) of the document, which stands for
  // [changedFrom, changedTo - grown) of `held`; no stretch when changedFrom is -1.
  mutable QString held;
  mutable bool known = false;  // else read whole at the next ask
  mutable qsizetype changedFrom = -1;
  mutable qsizetype changedTo = -1;
  mutable qsizetype grown = 0;
  mutable int reads = 0;
  bool showing = false;
  bool typedPending = false;
};
