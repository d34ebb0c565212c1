/*
 * Guesses the height of rich content blocks before they are built. setBlocks() measures each block
 * once into `extents`, in em and forced breaks, and estimatedHeight() turns that into pixels for a
 * given width and font size. `extents` must stay parallel to the column's rows, as both are read
 * by the same index.
 */
#include "ui/rich/rich_block_column.h"

#include "ui/rich_content_model.h"

#include <algorithm>
#include <cmath>

namespace rich_content {

namespace {

// Line spacing of the reading text: the renderer's proportional 1.85 over Noto CJK's own 1.45 em.
constexpr double kLineEm = 1.85 * 1.45;

// Scans the markup without parsing it: text adds width, and an opening tag from the list adds a
// break. "<p>Hi</p>" gives 1.1 em and one break, because the closing tag begins with a slash and
// matches no name.
void addText(TextExtent& out, const QString& html) {
  bool inTag = false;
  QStringView tag;
  qsizetype tagStart = 0;
  for (qsizetype i = 0; i < html.size(); ++i) {
    const QChar c = html[i];
    if (inTag) {
      if (c == u'>') {
        inTag = false;
        tag = QStringView(html).mid(tagStart, i - tagStart);
        for (const char* name : {"p", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "div", "pre"}) {
          const QLatin1StringView n(name);
          // The name must end here, so "pre" is not taken for "p" but matches its own entry later.
          if (tag.startsWith(n, Qt::CaseInsensitive) &&
              (tag.size() == n.size() || !tag[n.size()].isLetterOrNumber())) {
            ++out.breaks;
            break;
          }
        }
      }
      continue;
    }
    if (c == u'<') {
      inTag = true;
      tagStart = i + 1;
      continue;
    }
    // CJK and other wide characters take a full em, Latin text a little over half.
    out.ems += c.unicode() >= 0x1100 ? 1.0 : 0.55;
  }
}

}  // namespace

TextExtent textExtent(const QVariantMap& block) {
  TextExtent out;
  for (const QVariant& run : block.value(QStringLiteral("runs")).toList()) {
    const QVariantMap map = run.toMap();
    if (map.value(QStringLiteral("kind")).toString() == u"sticker")
      out.ems += 2;
    else
      addText(out, map.value(QStringLiteral("html")).toString());
  }
  addText(out, block.value(QStringLiteral("html")).toString());
  return out;
}

namespace {
// At width 340 and size 17 a line holds 20 em; 45 em with one break make 3 + 1 lines, which is 183
// pixels high.
double textHeight(const TextExtent& extent, double width, double fontSize) {
  const double perLine = std::max(1.0, std::floor(width / fontSize));
  const double lines = std::max(1.0, std::ceil(extent.ems / perLine) + extent.breaks);
  return std::ceil(lines * fontSize * kLineEm);
}

}  // namespace

double estimatedHeight(const QVariantMap& block, const TextExtent& extent, double width, double fontSize) {
  const QString kind = block.value(QStringLiteral("kind")).toString();
  // At least four em, so that the insets subtracted below still leave a positive width.
  width = std::max(width, fontSize * 4);
  if (kind == u"paragraph") return textHeight(extent, width, fontSize);
  // A column 500 wide gives 300; the cap of 400 applies from about 667 on.
  if (kind == u"image") return std::round(std::min(width * 0.6, 400.0));
  if (kind == u"details") {
    const double heading = std::ceil(fontSize * 1.45) + 16;
    return block.value(QStringLiteral("open")).toBool()
               ? heading + 24 + textHeight(extent, width - 24, fontSize)
               : heading;
  }
  if (kind == u"box") return 32 + textHeight(extent, width - 32, fontSize);
  return 90;  // the stand-ins of videos and lotteries
}

}  // namespace rich_content

void RichBlockColumn::setBlocks(const QVariantList& value) {
  if (!rows().isEmpty() && value.size() > rows().size() && rich_content::startsWith(value, rows())) {
    // The rest of a body whose head is shown: what is built of the head stays.
    const QVariantList more = value.mid(rows().size());
    // Measured before the rows are added, so an estimate asked for during the insertion finds its
    // entry.
    for (const QVariant& block : more) extents.push_back(rich_content::textExtent(block.toMap()));
    appendRows(more);
    Q_EMIT blocksChanged();
    return;
  }
  extents.clear();
  extents.reserve(size_t(value.size()));
  for (const QVariant& block : value) extents.push_back(rich_content::textExtent(block.toMap()));
  setRows(value);
  Q_EMIT blocksChanged();
}

void RichBlockColumn::setFontSize(qreal value) {
  if (qFuzzyCompare(value, size) || value <= 0) return;
  size = value;
  // The extents are in em and remain valid; only heights worked out from the old size are
  // outdated.
  invalidateEstimates();
  Q_EMIT fontSizeChanged();
}

double RichBlockColumn::estimatedHeight(int index, double width) const {
  return rich_content::estimatedHeight(rows()[index].toMap(), extents[size_t(index)], width, size);
}
