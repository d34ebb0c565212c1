#pragma once
// Puts a long text into a text field through its document: only the stretch that differs from
// what the field shows is replaced, in one edit. (Setting the field's `text` lays the whole of a
// long text out again, and resets the lines' pitch, which the next edit then sets again: a
// second layout of the whole text.) New lines take the format of the line they go into, so the
// field's pitch holds from their first layout.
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
  Q_INVOKABLE void show(const QString& text);
  // Whether the document holds `text` (line ends as the field gives them).
  Q_INVOKABLE bool holds(const QString& text) const;
  // What the document holds, no-break spaces kept (the field's `text` makes them spaces).
  Q_INVOKABLE QString text() const;

 Q_SIGNALS:
  void changed();

 private:
  void watchViewport();

  QPointer<QQuickTextDocument> quick;
  QPointer<QTextDocument> doc;
  mutable QString lastRead;  // the document's text at revision `readAt`
  mutable int readAt = 0;
  mutable bool read = false;
};
