#pragma once
// The text style that the open tags give a stretch of the visual editor's text. Every property is
// optional: an unset one is inherited from the text field's base style. Merging a tag's style
// replaces the properties it sets, so a nested decoration replaces an outer one.
#include <QRgb>
#include <QString>
#include <QStringList>
#include <optional>

enum class TextDecoration { None, Underline, LineThrough };

struct VisualStyle {
  std::optional<double> size;
  std::optional<int> weight;
  std::optional<bool> italic;
  std::optional<TextDecoration> decoration;
  std::optional<QRgb> color;
  std::optional<QRgb> background;
  std::optional<QString> family;
  QStringList fallbacks;  // with `family` only
  std::optional<double> lineHeight;

  bool empty() const { return *this == VisualStyle{}; }
  // `over`'s set properties replace these.
  VisualStyle merged(const VisualStyle& over) const;
  bool operator==(const VisualStyle&) const = default;
};

namespace visual_editor {

// The style of a tag (lower-cased name) with its style attribute ("" when none): the tag's own
// style, then the font-size, font-family, line-height, color and background-color declarations
// in the order written.
VisualStyle tagStyle(const QString& name, const QString& styleAttribute);

}  // namespace visual_editor
