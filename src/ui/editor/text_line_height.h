#pragma once
// The body field's line height: every block of a text document at least `height` pixels per line.
// A line with a taller image or a larger span keeps its own height.
//
// A long body is one document of many thousand blocks, so the height is kept without passes over
// all of them: new lines take the format of the line they are typed or inserted in, a text given
// to the field replaces only what differs from what it shows, and a change of blocks' formats is
// made as one edit (one relayout), never one per block.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <functional>

class QTextBlock;
class QTextDocument;

namespace text_line_height {
// The block format of the line height (empty when `height` is 0: the font's own).
QTextBlockFormat format(double height);
// Gives the blocks from the one holding `from` to the one holding `to` the line height, as one
// edit of the document; true when one of them changed.
bool apply(QTextDocument* document, int from, int to, double height);
// The same with a height of each block's own (0: the font's own line height).
bool apply(QTextDocument* document, int from, int to,
           const std::function<double(const QTextBlock&)>& heightOf);
// Blocks whose format was changed since the start, for tests that keep it from growing with the
// text at each edit.
qint64 formattedBlocks();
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
  // Puts `text` into the field: only the stretch that differs from what the document holds is
  // replaced, in one edit, its lines at the height. (Setting the field's `text` would lay the
  // whole of a long text out again.)
  Q_INVOKABLE void show(const QString& text);
  // Whether the document holds `text` (line ends as the field gives them).
  Q_INVOKABLE bool holds(const QString& text) const;
  // What the document holds, no-break spaces kept (the field's `text` makes them spaces).
  Q_INVOKABLE QString text() const { return plainText(); }

 Q_SIGNALS:
  void changed();

 private:
  void contentsChanged(int position, int removed, int added);
  void settle();
  void watchViewport();
  QString plainText() const;

  QPointer<QQuickTextDocument> quick;
  QPointer<QTextDocument> doc;
  double pixels = 0;
  int dirtyFrom = -1;
  int dirtyTo = -1;
  bool pending = false;
};
