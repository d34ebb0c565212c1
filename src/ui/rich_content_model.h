#pragma once
// The block model behind RichContent: site HTML turned into paragraphs in the rich-text subset
// that Qt's text items render, with the client's own views (images, stickers, spoilers, rainbow
// text, collapsible sections, download and external boxes, inline videos, lotteries) as blocks
// or inline runs. Dropped elements (scripts, frames, forms …) leave nothing.
#include <QString>
#include <QVariantList>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace rich_content {

// A piece of a paragraph, laid out in reading order.
struct Run {
  enum Kind { Html, Sticker, Spoiler, Rainbow };
  Kind kind = Html;
  QString html;  // Html: rich text; Spoiler, Rainbow: the element's inner HTML, rendered nested
  QString url;   // Sticker: the picture, 32 by 32 on the baseline
  QString alt;   // Sticker: shown when the picture cannot be loaded
};

struct Block {
  enum Kind { Paragraph, Image, Video, Lottery, Details, Box };
  Kind kind = Paragraph;
  std::vector<Run> runs;  // Paragraph
  QString url;            // Image, Video
  QString widthSpec;      // Image: declared width (style first, then the attribute), or empty
  QString heightSpec;     // Image: declared height likewise
  bool blur = false;      // Image: class "blur-img"
  QString poster;         // Video
  QString title;          // Video
  QString sourcePage;     // Video: its own source page, else the renderer's
  QString key;            // Video "article-video:" + url, Lottery "article-lottery:" + id
  qint64 lotteryId = 0;   // Lottery
  QString summary;        // Details: the heading
  bool open = false;      // Details: starts expanded
  QString boxKind;        // Box: "download" or "external"
  // Details: the body without its first summary; Box: the content. Rendered by a nested
  // renderer (a box keeps the enclosing source page and auto-preview, a section does not).
  QString html;
};

// What the model needs from the rest of the client.
struct Rules {
  QString siteHost;
  std::function<qint64(const QString&)> number;
  std::function<bool(const QString&)> safeExternal;
  // When set, stickers stand inside the rich text as the markup this gives (url, alt) instead of
  // runs of their own, so that they flow with the words around them.
  std::function<QString(const QString&, const QString&)> stickerMarkup;
  // Each top-level text block (a paragraph, heading, list, table …) becomes a paragraph of its
  // own, so that a spoiler or rainbow run shares its line only with the text of its own block.
  bool paragraphPerBlock = false;

  // api::number, api::safeExternal and the host of the current deployment's site.
  static Rules standard();
};

// The client's own views (videos, lotteries, folding sections, download and external boxes) that
// one build makes, at most: each past it is read as ordinary markup, its text where it stood, so
// that a body of thousands of them cannot hold the window while they are made.
inline constexpr qsizetype kMaxComponents = 300;

// The markup of one paragraph, about at most: a longer one ends at the next text block, list
// item or table row, wherever it stands, and goes on in the next paragraph.
inline constexpr qsizetype kMaxBlockChars = 16 * 1024;

// Never fails: malformed parts turn into their fallback text or disappear. HTML that the parser
// refuses (too large or nested too deep) becomes one paragraph with the parser's message.
std::vector<Block> build(const QString& html, const QString& sourceUrl, const Rules& rules);

// The first blocks of a long `html`, built from its head alone so that the first screen need not
// wait for the rest: the blocks of its first `headChars` characters or a little more (cut after
// the end of a text block), without the last, which the cut may have shortened. Empty when the
// HTML is not at least twice as long, when the head holds no whole block, or when the parser
// refuses the head or it makes more nodes than a flat page would (markup that multiplies its
// elements is left to the whole build, which refuses it). Later markup may still rearrange what
// came before it, so whoever shows these compares them with the whole build's first blocks.
std::vector<Block> buildHead(const QString& html, const QString& sourceUrl, const Rules& rules,
                             qsizetype headChars);

// The blocks as QVariant maps for the QML renderer ("kind" is the lower-case kind name).
QVariantList toVariant(const std::vector<Block>& blocks);
// True when `longer` starts with every block of `shorter` (a list that only grew).
bool startsWith(const QVariantList& longer, const QVariantList& shorter);

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The box of an image in rendered content: its bounds and declared sizes.
struct ImageBox {
  double maxWidth = kUnbounded;  // the box's bounds
  double maxHeight = kUnbounded;
  std::optional<double> width;  // declared sizes; none leaves that side to the picture
  std::optional<double> height;
};
// The box of an image block in a column `columnWidth` wide, under the renderer's optional bounds.
ImageBox imageBox(const Block& image, double columnWidth, std::optional<double> maxWidth,
                  std::optional<double> maxImageHeight);

}  // namespace rich_content
