#pragma once
// What the QML renderer of site HTML binds to: the block model of its HTML, the geometry of its
// pictures, the colours of its boxes and spoilers in the current theme, and the texts of the
// blocks that stand in for players still to come.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QTimer>
#include <QVariantList>

#include "ui/rich_content_model.h"

class QQmlComponent;
class QQmlEngine;

namespace rich_content {

// WCAG contrast ratio of two opaque colours (1 … 21).
double contrast(const QColor& a, const QColor& b);
// `over` laid on `base` at `amount` (0 … 1).
QColor blend(const QColor& base, const QColor& over, double amount);

// The tinted download and external boxes. The light look is a pale brand tint with a slightly
// stronger border; it is derived from the surface, so the dark theme gets a dark tint that keeps
// the theme's light text readable.
struct BoxColors {
  QColor background;
  QColor border;
  QColor text;
};
BoxColors boxColors(const QColor& surface, const QColor& onSurface, const QColor& brand);

// The drawn box of a picture: declared sides win, the other side follows the picture's aspect,
// and the whole stays inside the bounds. `natural` empty: the picture is not there yet, and the
// box is a placeholder of a sensible size.
QSizeF imageSize(const ImageBox& box, const QSizeF& natural);

// Inner HTML with every visible character of its text coloured along the rainbow gradient
// (pictures and markup stay as they are).
QString rainbowHtml(const QString& html);
// The five gradient stops, left to right.
QList<QColor> rainbowStops();

// The heading and the line of the box that stands where a video or lottery block will play.
QString placeholderTitle(const Block& block);
QString placeholderText(const Block& block);

}  // namespace rich_content

// The block model of one renderer; rebuilt whenever its HTML or source page changes. The HTML is
// parsed on a worker thread, never on the GUI thread: `loading` is true from a change until its
// blocks are there (a newer change supersedes a build still running). A long body shows the blocks
// of its head first, while `loading` is still true, and the rest joins under them: the rest is
// built once the view has drawn the head (`headShown`), so that its parse does not compete with
// the first screen, or a moment after the head came when no view says so. A body that
// cannot be built shows the refusal's text as its one paragraph (`failure`), never a spinner that
// does not end.
class RichContentModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY changed)
  Q_PROPERTY(QString sourceUrl READ sourceUrl WRITE setSourceUrl NOTIFY changed)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QString failure READ failure NOTIFY changed)
 public:
  explicit RichContentModel(QObject* parent = nullptr);
  ~RichContentModel() override;
  QString html() const { return source; }
  void setHtml(const QString& value);
  QString sourceUrl() const { return page; }
  void setSourceUrl(const QString& value);
  QVariantList blocks() const { return list; }
  bool loading() const { return building; }
  QString failure() const { return refusal; }
  // The view has drawn the blocks it was given: the rest of a long body is built now.
  Q_INVOKABLE void headShown();

 Q_SIGNALS:
  void changed();  // new blocks (the views rebuild)
  void loadingChanged();

 private:
  void rebuild();
  void buildRest();
  QString source;
  QString page;
  QVariantList list;
  QString refusal;
  bool building = false;
  quint64 generation = 0;  // of the newest build asked for
  QTimer restWait;         // runs while the rest of a long body waits for its head to be drawn
};

// Colours, texts and geometry the renderer's delegates share; follows the theme.
class RichStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor boxBackground READ boxBackground NOTIFY changed)
  Q_PROPERTY(QColor boxBorder READ boxBorder NOTIFY changed)
  Q_PROPERTY(QColor boxText READ boxText NOTIFY changed)
  Q_PROPERTY(QColor spoilerHidden READ spoilerHidden CONSTANT)
  Q_PROPERTY(QColor spoilerHiddenText READ spoilerHiddenText CONSTANT)
  Q_PROPERTY(QColor spoilerRevealed READ spoilerRevealed CONSTANT)
  Q_PROPERTY(QString spoilerHint READ spoilerHint CONSTANT)
  Q_PROPERTY(double lineHeight READ lineHeight CONSTANT)
  Q_PROPERTY(QString imageTip READ imageTip CONSTANT)
  Q_PROPERTY(QString imageFailed READ imageFailed CONSTANT)
  Q_PROPERTY(QVariantMap imageHeaders READ imageHeaders CONSTANT)
 public:
  // Not default-constructible, so QML makes it through create().
  explicit RichStyle(QObject* parent);
  // One per engine; makes the engine's sticker pictures available to rich text.
  static RichStyle* create(class QQmlEngine* engine, class QJSEngine*);

  QColor boxBackground() const;
  QColor boxBorder() const;
  QColor boxText() const;
  QColor spoilerHidden() const { return QColor(0x322C48); }
  QColor spoilerHiddenText() const { return QColor(Qt::white); }
  QColor spoilerRevealed() const;
  QString spoilerHint() const { return QStringLiteral("点击显示隐藏文字"); }
  // Rich content's lines stand 1.85 times the reading size apart.
  double lineHeight() const { return 1.85; }
  // That distance in pixels at `fontSize`, by the rule of every text (line_pitch).
  Q_INVOKABLE int linePixels(double fontSize) const;
  QString imageTip() const { return QStringLiteral("点击查看原图 · 右键识别二维码"); }
  QString imageFailed() const { return QStringLiteral("[图片暂时无法加载]"); }
  // Referer = the site origin + "/", and the client's browser-like user agent.
  QVariantMap imageHeaders() const;

  // `maxWidth` / `maxImageHeight`: a number, or undefined for unbounded. Returns {width, height}.
  Q_INVOKABLE QVariantMap imageGeometry(const QVariantMap& block, double columnWidth,
                                        const QVariant& maxWidth, const QVariant& maxImageHeight,
                                        const QSizeF& natural) const;
  // A rich-text run ready for the text item: its stickers in the theme's colour and `fontSize`.
  // The width a picture of the content is decoded at: the widest it can be drawn, in device
  // pixels, rounded up to a step so that small changes of the column reuse the decoded picture.
  Q_INVOKABLE int decodeWidth(double columnWidth, const QVariant& maxWidth, double devicePixelRatio) const;
  Q_INVOKABLE QString runHtml(const QString& html, double fontSize) const;
  // The same for a run that is part of its content's one selection (see RichSelection).
  Q_INVOKABLE QString selectableRunHtml(const QString& html, double fontSize) const;
  Q_INVOKABLE QString placeholderTitle(const QVariantMap& block) const;
  Q_INVOKABLE QString placeholderText(const QVariantMap& block) const;
  // The layer effect of a picture marked blurred, made on the first call. Its module (the
  // graphical effects and what they load, some 8 MiB) then comes in with the first blurred
  // picture drawn through shaders, not with every renderer. The effect is written here rather
  // than in a file of the module: Qt 6.4's lint reports the module's missing private type
  // information for a file that imports it and that no earlier file uses as a type.
  Q_INVOKABLE QQmlComponent* blurEffect();

 Q_SIGNALS:
  void changed();

 private:
  QQmlEngine* engine = nullptr;
  QQmlComponent* blur = nullptr;
};
