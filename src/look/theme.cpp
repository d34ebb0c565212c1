/*
 * Answers the UI's questions about colours, fonts and the type scale from one process-wide object.
 * Colours that differ between light and dark are chosen from a pair each time they are read, so
 * switching the flag only has to emit one signal for bindings to read them again. The fonts share
 * one family list, and the type-scale getters look their role up in one table, with line heights
 * rounded by line_pitch.
 */
#include "look/theme.h"

#include "look/line_pitch.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

// Roles not overridden by the client come from the tonal palette of the brand seed #8A6ADB.
Theme::Theme(QObject* parent) : QObject(parent) {}

// Created on the first call, without a parent; nothing here deletes it, so the same pointer serves
// C++ callers and QML.
Theme* Theme::instance() {
  static Theme* theme = new Theme(nullptr);
  return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
  Theme* theme = instance();
  // The engine may otherwise claim a parentless object and delete it with itself, leaving the
  // static pointer in instance() dangling.
  QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
  return theme;
}

void Theme::setDark(bool dark) {
  if (dark == isDark) return;
  // The flag must change before the signal goes out, because bindings read the colours back while
  // it is being emitted.
  isDark = dark;
  Q_EMIT changed();
}

QColor Theme::onPrimary() const { return QColor(Qt::white); }
// These values have no alpha byte; QColor's QRgb constructor ignores alpha, so each picked colour
// comes out opaque.
QColor Theme::primaryContainer() const { return pick(0xEBDDFF, 0x4B3291); }
QColor Theme::onPrimaryContainer() const { return pick(0x250059, 0xEBDDFF); }
QColor Theme::secondaryContainer() const { return pick(0xFFD9E6, 0x6A3350); }
QColor Theme::onSecondaryContainer() const { return pick(0x3B0725, 0xFFD9E6); }
QColor Theme::surface() const { return pick(0xFFFFFF, 0x252232); }
QColor Theme::onSurface() const { return pick(0x322C48, 0xEEE8FB); }
QColor Theme::onSurfaceVariant() const { return pick(0x4A4458, 0xCBC3DC); }
QColor Theme::surfaceContainer() const { return pick(0xF3EFFA, 0x2C2839); }
QColor Theme::surfaceContainerHigh() const { return pick(0xEDE8F6, 0x363146); }
QColor Theme::background() const { return pick(0xF8F7FC, 0x1B1926); }
QColor Theme::fieldFill() const { return pick(0xF5F2FB, 0x302B40); }
QColor Theme::tooltipBackground() const { return pick(0x3E3458, 0xEEE7FC); }
QColor Theme::tooltipText() const { return pick(0xFFFFFF, 0x322C48); }
QColor Theme::outline() const { return pick(0x7B7589, 0x958EA3); }
QColor Theme::outlineVariant() const { return pick(0xCBC3DC, 0x4A4458); }
// Derived from outlineVariant(), so it follows the theme without a light and dark pair of its own.
QColor Theme::divider() const { return alpha(outlineVariant(), 0.35); }
QColor Theme::scrollbarThumb() const { return alpha(brand(), 0.45); }
QColor Theme::error() const { return pick(0xBA1A1A, 0xFFB4AB); }
QColor Theme::onError() const { return pick(0xFFFFFF, 0x690005); }
QColor Theme::inverseSurface() const { return pick(0x322F3B, 0xE6E0EE); }
QColor Theme::inverseOnSurface() const { return pick(0xF5EFFD, 0x322F3B); }
QColor Theme::inversePrimary() const { return pick(0xD3BBFF, 0x6E4FC0); }

QVariantList Theme::heroGradient() const {
  if (isDark) return {QColor(0x4A3A7C), QColor(0x5A4789), QColor(0x7A4A78)};
  return {QColor(0xA38BDC), QColor(0xC5B5E7), QColor(0xEBC9DF)};
}

// Black at 40 % vanishes on the dark background: darker there.
QColor Theme::scrim() const { return isDark ? QColor(0, 0, 0, 166) : QColor(0, 0, 0, 102); }

QStringList Theme::fontFamilies() {
  // fonts-noto-cjk has one family per region, and fontconfig picks the Japanese forms of shared
  // ideographs unless the locale is Chinese: name the Simplified Chinese face first.
  return {QStringLiteral("Noto Sans CJK SC"),   QStringLiteral("Source Han Sans SC"),
          QStringLiteral("Source Han Sans CN"), QStringLiteral("WenQuanYi Micro Hei"),
          QStringLiteral("WenQuanYi Zen Hei"),  QStringLiteral("Droid Sans Fallback"),
          QStringLiteral("Microsoft YaHei"),    QStringLiteral("Segoe UI")};
}

QFont Theme::applicationFont() {
  QFont font = QGuiApplication::font();
  // Replaces only the family list; size and the other attributes stay those of the current
  // application font.
  font.setFamilies(fontFamilies());
  return font;
}

QFont Theme::monoFont() const {
  QFont font = applicationFont();
  QStringList families{QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                       QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Liberation Mono")};
  // The fixed-width faces come first and the UI's list last, so a glyph they lack is still looked
  // for in the usual order.
  families += fontFamilies();
  font.setFamilies(families);
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  return font;
}

namespace {
QFont ofSize(QFont font, double pixelSize) {
  // Rounds to whole pixels and keeps at least 1, since QFont rejects a pixel size of 0 or less:
  // 13.5 gives 14, 0.3 gives 1.
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  return font;
}
}  // namespace

QFont Theme::monoFontOfSize(double pixelSize) const { return ofSize(monoFont(), pixelSize); }

QFont Theme::textFontOfSize(double pixelSize) const { return ofSize(applicationFont(), pixelSize); }

QColor Theme::alpha(const QColor& color, double a) const {
  QColor c = color;
  // Sets the alpha outright instead of scaling the one `color` had; out-of-range values are
  // clamped, so 1.2 gives an opaque colour.
  c.setAlphaF(float(qBound(0.0, a, 1.0)));
  return c;
}

namespace {
struct TextStyle {
  const char* role;
  int size;
  int weight;
  double lineHeight;
  double letterSpacing;
};
// Entries are positional: role, size, weight, line height, letter spacing. style() falls back on
// index 3, so inserting or reordering entries before it changes the fallback.
constexpr TextStyle textStyles[] = {
    {"titleLarge", 21, 700, 1.35, 0}, {"titleMedium", 16, 600, 1.45, 0}, {"bodyLarge", 15, 400, 1.65, 0},
    {"bodyMedium", 14, 400, 1.6, 0},  {"bodySmall", 12, 400, 1.5, 0},    {"labelLarge", 14, 600, 1.4, 0.1},
    {"button", 13, 600, 1.3, 0},
};
const TextStyle& style(const QString& role) {
  for (const TextStyle& s : textStyles)
    if (role == QLatin1String(s.role)) return s;
  // An unknown or empty role gets bodyMedium: 14 pixels, weight 400.
  return textStyles[3];
}
}  // namespace

int Theme::textSize(const QString& role) const { return style(role).size; }
int Theme::textWeight(const QString& role) const { return style(role).weight; }
double Theme::lineHeight(const QString& role) const { return style(role).lineHeight; }
int Theme::linePixels(double pixelSize, double ratio) const { return line_pitch::pixels(pixelSize, ratio); }
double Theme::letterSpacing(const QString& role) const { return style(role).letterSpacing; }
