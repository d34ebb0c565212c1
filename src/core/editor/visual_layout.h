#pragma once
// The visible text of an HTML source as the visual editor shows it, cut into atoms: one visible
// unit each (a character, a decoded character reference, a line break, a block end, or an object
// drawn inline as a picture or card) with the source range it stands for.
//
// Atoms are kept in runs (a structure of arrays in effect): consecutive characters of one style
// whose source is contiguous share one run, every other atom is a run of its own. Visible and
// source offsets of the runs are prefix sums, so both offset maps are binary searches.
//
// A parse also leaves checkpoints behind it, about every kilobyte of source: the parse's state
// just after a token, and how far it had read to get there. An edit of the source is parsed
// again from the last checkpoint before it that read nothing the edit changed, until the parse
// after the edit comes back to a checkpoint of the old parse in the same state: from there on it
// would make the same atoms again, so the old ones are kept, shifted.
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "core/editor/visual_style.h"

enum class AtomKind : quint8 {
  Character,  // one UTF-16 unit of the source (a character outside the BMP is two atoms)
  Reference,  // a named, decimal or hexadecimal character reference, decoded
  LineBreak,  // "\n" over a br tag
  BlockEnd,   // "\n" at the end of a block, over its closing tag or an empty range
  Image,
  Rule,
  DownloadCard,
  ExternalLink,
  Table,
  Component,
  NamelessTag,
};

inline constexpr QChar kObjectCharacter = QChar(0xFFFC);

// An atom drawn inline: images, rules and components.
struct VisualObject {
  std::optional<QString> src;  // images: the src attribute when present
  QString label;               // caption of the card
  bool blurred = false;        // images with the class "blur-img"
  QString width;               // as written, empty when none
  QString height;
};

struct VisualRun {
  qsizetype vstart = 0;  // visible offset of the first atom
  qsizetype start = 0;   // source offset of the first atom
  qsizetype length = 0;  // visible units
  qsizetype sourceLength = 0;
  AtomKind kind = AtomKind::Character;
  int style = 0;    // index into VisualLayout::styles
  int object = -1;  // index into VisualLayout::objects for object atoms

  qsizetype vend() const { return vstart + length; }
  qsizetype end() const { return start + sourceLength; }
  bool characters() const { return kind == AtomKind::Character; }
  bool isObject() const { return object >= 0; }
};

// One atom, expanded from its run.
struct VisualAtom {
  QString text;
  qsizetype start = 0;
  qsizetype end = 0;
  int style = 0;
  AtomKind kind = AtomKind::Character;
  VisualObject object;  // object atoms only
};

// Where a parse can start again: just after a token, with the parse's state there.
struct VisualCheckpoint {
  struct Open {  // an open tag: the style before it and its name
    int style = 0;
    QString name;
    bool operator==(const Open&) const = default;
  };
  qsizetype pos = 0;     // source offset
  qsizetype reach = 0;   // the parse up to here read only source offsets below this one
  std::size_t runs = 0;  // what the layout held here
  qsizetype visible = 0;
  std::size_t objects = 0;
  std::vector<Open> stack;
  int current = 0;
  int codeDepth = 0;
  bool lastIsNewline = false;
  qsizetype linkLength = -1;  // the token just before is an opening link tag of this length

  // The parse goes on from here as from `other`.
  bool sameState(const VisualCheckpoint& other) const {
    return current == other.current && codeDepth == other.codeDepth && lastIsNewline == other.lastIsNewline &&
           linkLength == other.linkLength && stack == other.stack;
  }
};

// The stretch of the visible text an edit changed: [from, oldTo) of the text before it became
// [from, newTo) of the text after it.
struct VisualChange {
  qsizetype from = 0;
  qsizetype oldTo = 0;
  qsizetype newTo = 0;
  bool empty() const { return from == oldTo && from == newTo; }
};

struct VisualLayout {
  QString visible;
  std::vector<VisualRun> runs;
  std::vector<VisualObject> objects;
  std::vector<VisualStyle> styles;            // [0] is the empty style
  qsizetype trimmedEnd = 0;                   // the source length without its trailing white space
  std::vector<VisualCheckpoint> checkpoints;  // in source order, the first at offset 0

  // The run holding the first atom whose visible end is at or after v (v within 0..visible length);
  // runs.size() when there is none.
  std::size_t runEndingAtOrAfter(qsizetype v) const;
  // The maps of the visual controller, in atom terms (see VisualHtmlController).
  qsizetype sourceOffset(qsizetype v) const;  // needs at least one run
  qsizetype visibleOffset(qsizetype s) const;
  // Typing into the middle of text: `text` inserted at source offset `at` of `source` (already
  // changed by the caller), where it lands in the character run `run`. Gives the layout a fresh
  // parse would give, in time linear in the runs rather than the source, when the insertion
  // cannot change how anything else parses: plain characters (no markup punctuation, no line
  // breaks) inside a run of text that has no "<", "[" or "&" shortly before. False, and nothing
  // changed, otherwise.
  // `visibleAfter`, when given, is the visible text after the change, which the layout then shares.
  bool insertIntoRun(const QString& source, std::size_t run, qsizetype at, const QString& text,
                     const QString* visibleAfter = nullptr);
  // Deleting from the middle of text: `count` characters of the character run `run` removed at
  // source offset `at` of `source` (already changed by the caller), on the same terms, the run
  // keeping its last character and some text that is not white space.
  bool removeFromRun(const QString& source, std::size_t run, qsizetype at, qsizetype count,
                     const QString* visibleAfter = nullptr);
  // Every atom, in order: for tests and small bodies; the runs are the working form.
  std::vector<VisualAtom> atoms() const;
  // The stretch of visible text that draws differently in `after` than in `before`.
  static VisualChange changeBetween(const VisualLayout& before, const VisualLayout& after);

 private:
  // Moves what lies after source offset `at` (visible offset `v`) by `units`.
  void shiftAfter(std::size_t run, qsizetype at, qsizetype units);
};

// Parses sources into layouts. Keeps what it learns about tag tokens, character references and
// styles between parses, so the reparse after each keystroke does not parse a tag twice.
class VisualParser {
 public:
  // Checkpoints at least this many source units apart.
  explicit VisualParser(qsizetype checkpointSpacing = 1024);
  VisualLayout parse(const QString& source);
  // `layout` is that of a source whose [from, oldTo) became [from, newTo) of `source`: makes it
  // the layout of `source` (as `parse` would), parsing again only around the change where it
  // can. Gives the visible stretch that changed.
  VisualChange reparse(VisualLayout& layout, const QString& source, qsizetype from, qsizetype oldTo,
                       qsizetype newTo);
  // Parses of a whole source so far (tests keep edits from needing them).
  int wholeParses() const { return whole; }

 private:
  struct TagInfo {
    bool element = false;
    QString style;
    std::optional<QString> src;
    QString alt;
    bool blurred = false;
    QString width;
    QString height;
  };
  const TagInfo& tagInfo(const QString& token);
  const QString& decodedReference(const QString& reference);
  int internStyle(const VisualStyle& style);
  int mergedStyle(int current, const QString& name, const QString& styleAttribute);

  QHash<QString, TagInfo> tags;
  QHash<QString, QString> references;
  std::vector<VisualStyle> styles;
  QHash<QString, int> merges;
  int whole = 0;
  qsizetype spacing;

  friend class VisualParse;
};
