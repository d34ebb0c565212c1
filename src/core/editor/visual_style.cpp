/*
 * Turns one HTML tag and its style attribute into the text properties they set, and lays one such
 * set over another. tagStyle starts from the tag's built-in look and lets each readable
 * declaration overwrite it. readNumber and readColour answer nothing for a value they cannot read,
 * and the property then keeps what it had. merged puts an inner style over an outer one, property
 * by property, through take.
 */
#include "core/editor/visual_style.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// An unset source leaves the target alone, so an inner style keeps the outer properties it does
// not set.
template <typename T>
void take(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

// A number as the style attribute writes it ("14", "1.5", ".5"); none for anything else.
std::optional<double> readNumber(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "#abc", "abc", "#aabbcc": an opaque colour; none for names, rgb() and anything else.
std::optional<QRgb> readColour(QString text) {
  const qsizetype hash = text.indexOf(u'#');
  if (hash >= 0) text.remove(hash, 1);
  if (text.size() == 3) {
    const QChar doubled[6] = {text[0], text[0], text[1], text[1], text[2], text[2]};
    text = QString(doubled, 6);
  }
  if (text.size() != 6) return std::nullopt;
  bool ok = false;
  const uint rgb = text.toUInt(&ok, 16);
  if (!ok || text.startsWith(u'+') || text.startsWith(u'-')) return std::nullopt;
  // "0x12ab" has six characters and toUInt reads it in base 16, so each character is checked as
  // well.
  for (QChar c : text)
    if (!std::isxdigit(c.toLatin1())) return std::nullopt;
  return 0xFF000000u | rgb;
}

}  // namespace

VisualStyle VisualStyle::merged(const VisualStyle& over) const {
  VisualStyle out = *this;
  take(out.size, over.size);
  take(out.weight, over.weight);
  take(out.italic, over.italic);
  take(out.decoration, over.decoration);
  take(out.color, over.color);
  take(out.background, over.background);
  // Fallbacks belong to their family: both are replaced together, even by an empty list, or a new
  // family would keep the old one's fallbacks.
  if (over.family) {
    out.family = over.family;
    out.fallbacks = over.fallbacks;
  }
  take(out.lineHeight, over.lineHeight);
  return out;
}

namespace visual_editor {

VisualStyle tagStyle(const QString& name, const QString& styleAttribute) {
  VisualStyle style;
  if (name == u"b" || name == u"strong") {
    style.weight = 700;
  } else if (name == u"i" || name == u"em") {
    style.italic = true;
  } else if (name == u"u") {
    style.decoration = TextDecoration::Underline;
  } else if (name == u"s" || name == u"del" || name == u"strike") {
    style.decoration = TextDecoration::LineThrough;
  } else if (name == u"h1" || name == u"h2" || name == u"h3") {
    style.size = name == u"h1" ? 30 : name == u"h2" ? 25 : 21;
    style.weight = 700;
  } else if (name == u"a") {
    style.color = 0xFF8864CA;
    style.decoration = TextDecoration::Underline;
  } else if (name == u"code" || name == u"pre") {
    style.background = 0xFFF1EFF4;
    style.family = QStringLiteral("Consolas");
  } else if (name == u"blockquote") {
    style.color = 0xFF81738F;
    style.italic = true;
  } else if (name == u"sup" || name == u"sub") {
    style.size = 11;
  }
  if (styleAttribute.isEmpty()) return style;

  for (const QString& part : styleAttribute.split(u';')) {
    const qsizetype colon = part.indexOf(u':');
    if (colon < 0) continue;
    const QString property = part.left(colon).trimmed().toLower();
    const QString value = part.mid(colon + 1).trimmed();
    if (property == u"font-size") {
      QString number = value;
      // "14px" and "14" both give 14, "100px" is clamped to 72, and "2em" is no number and leaves
      // the tag's size.
      if (number.endsWith(QLatin1String("px"))) number.chop(2);
      if (const auto size = readNumber(number)) style.size = std::clamp(*size, 8.0, 72.0);
    } else if (property == u"font-family") {
      QStringList names;
      // The value "'Times', , serif" gives the family Times and the fallback serif; a list without
      // names leaves the tag's family.
      for (QString family : value.split(u',')) {
        family = family.trimmed();
        family.remove(u'"');
        family.remove(u'\'');
        if (!family.isEmpty()) names << family;
      }
      if (!names.isEmpty()) {
        style.family = names.takeFirst();
        style.fallbacks = names;
      }
    } else if (property == u"line-height") {
      // No unit is stripped here: "1.5" is a factor, while "20px" is skipped.
      if (const auto factor = readNumber(value)) style.lineHeight = std::clamp(*factor, 0.8, 4.0);
    } else if (property == u"color") {
      if (const auto colour = readColour(value)) style.color = colour;
    } else if (property == u"background-color") {
      if (const auto colour = readColour(value)) style.background = colour;
    }
  }
  return style;
}

}  // namespace visual_editor
