#pragma once
// The body field's line height: every block of a text document at least `height` pixels per line.
// A line with a taller image or a larger span keeps its own height.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>

class QTextDocument;

namespace text_line_height {
// Gives the blocks from the one holding `from` to the one holding `to` the line height; true when
// one of them changed.
bool apply(QTextDocument* document, int from, int to, double height);
}  // namespace text_line_height

// Keeps the line height on a text field's document as its text is set and edited.
class TextLineHeight : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
  Q_PROPERTY(double height READ height WRITE setHeight NOTIFY changed)

 public:
  using QObject::QObject;

  QQuickTextDocument* document() const { return quick; }
  void setDocument(QQuickTextDocument* value);
  double height() const { return pixels; }
  void setHeight(double value);

 Q_SIGNALS:
  void changed();

 private:
  void contentsChanged(int position, int removed, int added);
  void settle();

  QPointer<QQuickTextDocument> quick;
  QPointer<QTextDocument> doc;
  double pixels = 0;
  int dirtyFrom = -1;
  int dirtyTo = -1;
  bool pending = false;
};
