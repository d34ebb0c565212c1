#pragma once
// The one rule of every text of the client: two lines stand round(factor × pixel size) pixels
// apart, whatever the face's own line spacing (Noto Sans CJK's is about 1.45 em, so Qt's
// proportional line height multiplies the wrong thing). KitText applies it to Text items through
// TextPitch; LinePitch applies it to items that lay out a text document (TextEdit, TextArea), where
// Qt has no `lineHeight` and a CSS percentage is proportional too.
//
// The pitch goes on the document's blocks inside the text change that makes them, before the
// document lays them out: the first layout of new text is its final one, and a long text is
// never laid out a second time only to space it. A change of many blocks' formats is one edit
// of the document (one relayout), never one per block.
#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <functional>

class QTextBlock;
class QTextDocument;

namespace line_pitch {
// round(factor × size).
int pixels(double pixelSize, double factor);
// How a block holds its pitch: exactly (plain text), or at least (text with pictures and larger
// spans inline, whose taller lines keep their own height).
enum class Hold { Exactly, AtLeast };
// The block format of lines `pitch` apart; a pitch of 0 leaves the font's own spacing.
QTextBlockFormat format(double pitch, Hold hold = Hold::Exactly);
// Gives the blocks from the one holding `from` to the one holding `to` their pitch (`pitchOf`
// each), as one edit of the document; true when one of them changed.
bool apply(QTextDocument* document, int from, int to, const std::function<double(const QTextBlock&)>& pitchOf,
           Hold hold);
// The same with one pitch for all of them, held exactly; a pitch of 0 changes nothing.
bool apply(QTextDocument* document, int from, int to, int pitch);
// The pitch of the document's first block, 0 when it has none of its own (for checks).
int of(QTextDocument* document);
// Blocks whose format was set since the start, for tests that keep it from growing with the
// text at each edit.
qint64 formattedBlocks();
}  // namespace line_pitch

// The rule for QML.
class TextPitch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE int pixels(double pixelSize, double factor) const {
    return line_pitch::pixels(pixelSize, factor);
  }
  // Half of what a line `pitch` high adds to the face's own line height (negative when the line
  // is lower). Set above a plain text and taken off below it, it centres every line in its pitch
  // as it does a line alone.
  Q_INVOKABLE double halfLeading(const QFont& font, int pitch) const;
};

// Keeps the pitch on an item's document as its text is set and edited.
class LinePitch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
  Q_PROPERTY(int pitch READ pitch WRITE setPitch NOTIFY changed)

 public:
  using QObject::QObject;

  QQuickTextDocument* document() const { return quick; }
  void setDocument(QQuickTextDocument* value);
  int pitch() const { return pixels; }
  void setPitch(int value);

 Q_SIGNALS:
  void changed();

 private:
  void contentsChanged(int position, int removed, int added);

  QPointer<QQuickTextDocument> quick;
  QPointer<QTextDocument> doc;
  int pixels = 0;
  bool applying = false;
};
