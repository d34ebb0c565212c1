#pragma once
// The client's look, light and dark: colours from the brand seed with the client's overrides, the
// type scale and the metrics of the control kit. One instance; views bind to it.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantList>

class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  // Colour roles.
  Q_PROPERTY(QColor brand READ brand CONSTANT)
  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
  Q_PROPERTY(QColor tooltipBackground READ tooltipBackground NOTIFY changed)
  Q_PROPERTY(QColor tooltipText READ tooltipText NOTIFY changed)
  Q_PROPERTY(QColor outline READ outline NOTIFY changed)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
  Q_PROPERTY(QColor divider READ divider NOTIFY changed)
  Q_PROPERTY(QColor scrollbarThumb READ scrollbarThumb NOTIFY changed)
  Q_PROPERTY(QColor error READ error NOTIFY changed)
  Q_PROPERTY(QColor onError READ onError NOTIFY changed)
  Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
  Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY changed)
  Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
  // The login hero's diagonal gradient, top left to bottom right; deeper in the dark theme so the
  // white text keeps its contrast and the panel does not glare.
  Q_PROPERTY(QVariantList heroGradient READ heroGradient NOTIFY changed)
  // The dimming behind modal dialogs.
  Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
  // Fonts.
  Q_PROPERTY(QStringList fontFamilies READ fontFamilies CONSTANT)
  // The diagnostics report's fixed-width face, with the same Chinese faces behind it.
  Q_PROPERTY(QFont monoFont READ monoFont CONSTANT)
  Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
  // Metrics the kit and pages share.
  Q_PROPERTY(int narrowWidth READ narrowWidth CONSTANT)
  Q_PROPERTY(int themeAnimation READ themeAnimation CONSTANT)

 public:
  // Not default-constructible, so QML takes the one instance from create().
  explicit Theme(QObject* parent);
  static Theme* instance();
  static Theme* create(class QQmlEngine*, class QJSEngine*);

  bool dark() const { return isDark; }
  void setDark(bool dark);

  QColor brand() const { return QColor(0x8A6ADB); }
  QColor primary() const { return brand(); }
  QColor onPrimary() const;
  QColor primaryContainer() const;
  QColor onPrimaryContainer() const;
  QColor secondary() const { return QColor(0xE797B7); }
  QColor secondaryContainer() const;
  QColor onSecondaryContainer() const;
  QColor surface() const;
  QColor onSurface() const;
  QColor onSurfaceVariant() const;
  QColor surfaceContainer() const;
  QColor surfaceContainerHigh() const;
  QColor background() const;
  QColor fieldFill() const;
  QColor tooltipBackground() const;
  QColor tooltipText() const;
  QColor outline() const;
  QColor outlineVariant() const;
  QColor divider() const;
  QColor scrollbarThumb() const;
  QColor error() const;
  QColor onError() const;
  QColor inverseSurface() const;
  QColor inverseOnSurface() const;
  QColor inversePrimary() const;
  QVariantList heroGradient() const;
  QColor scrim() const;
  // The UI's faces in order: Simplified Chinese first (Latin text included, so both scripts match),
  // then the usual Linux and Windows fallbacks.
  static QStringList fontFamilies();
  // The application font the entry sets before the first view: those families, the platform size.
  static QFont applicationFont();
  QFont monoFont() const;
  // The fixed-width face at a pixel size with its fallbacks (a font's families set from QML keep
  // only the first): Chinese text finds its face in the list instead of the system's fallbacks.
  Q_INVOKABLE QFont monoFontOfSize(double pixelSize) const;
  // The application font at a pixel size, for the controls that take their font from the platform
  // theme instead ("Sans Serif", whose Chinese fallback takes the Japanese forms of shared ideographs
  // unless the locale is Chinese): their text then reads as every other text does.
  Q_INVOKABLE QFont textFontOfSize(double pixelSize) const;
  QString iconFont() const { return QStringLiteral("Material Icons"); }
  int narrowWidth() const { return 700; }
  int themeAnimation() const { return 200; }

  // The type scale: role is one of titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall,
  // labelLarge, button.
  Q_INVOKABLE int textSize(const QString& role) const;
  Q_INVOKABLE int textWeight(const QString& role) const;
  // The spacing of a role's lines as a multiple of its pixel size; views give lines
  // round(size × this) pixels (Text.FixedHeight), not a multiple of the font's own line spacing.
  Q_INVOKABLE double lineHeight(const QString& role) const;
  // The pixel height of a line of text of that size spaced `ratio` apart.
  Q_INVOKABLE int linePixels(double pixelSize, double ratio) const;
  Q_INVOKABLE double letterSpacing(const QString& role) const;

  // `color` at `alpha` (0..1), for tints such as "brand at 8 %".
  Q_INVOKABLE QColor alpha(const QColor& color, double alpha) const;

 Q_SIGNALS:
  void changed();

 private:
  QColor pick(QRgb light, QRgb dark) const { return QColor(isDark ? dark : light); }
  bool isDark = false;
};
