#include "core/editor/visual_layout.h"

#include <algorithm>

#include "base/regex.h"
#include "base/spaces.h"
#include "core/editor/editor_text.h"
#include "core/html/dom.h"

namespace {

bool isWord(QChar c) {
  const ushort u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}
bool isHex(QChar c) {
  const ushort u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
QChar lower(QChar c) {
  const ushort u = c.unicode();
  return (u >= 'A' && u <= 'Z') ? QChar(u + 32) : c;
}

// One of `names` (lower-case ASCII) at `at`, case-insensitively, followed by a word boundary; its
// end, or -1.
qsizetype nameAt(QStringView text, qsizetype at, std::initializer_list<QLatin1String> names) {
  for (QLatin1String name : names) {
    const qsizetype end = at + name.size();
    if (end > text.size()) continue;
    bool same = true;
    for (qsizetype i = 0; i < name.size() && same; ++i) same = lower(text[at + i]) == QChar(name[i]);
    if (same && (end == text.size() || !isWord(text[end]))) return end;
  }
  return -1;
}

const std::initializer_list<QLatin1String> kShortcodes{QLatin1String("dlbox"), QLatin1String("iframe"),
                                                       QLatin1String("collapse"), QLatin1String("poll"),
                                                       QLatin1String("lottery")};
const std::initializer_list<QLatin1String> kRawBlocks{
    QLatin1String("script"), QLatin1String("style"), QLatin1String("iframe"), QLatin1String("video"),
    QLatin1String("audio"),  QLatin1String("svg"),   QLatin1String("table")};

bool startsWithCi(QStringView text, qsizetype at, QLatin1String prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (qsizetype i = 0; i < prefix.size(); ++i)
    if (lower(text[at + i]) != QChar(prefix[i])) return false;
  return true;
}

// The earliest closing of a shortcode block ("[/name]") or raw block ("</name\s*>") at or after a
// position. Remembers its last answer: the parse asks with growing positions, and a body full of
// unclosed "[dlbox]" would otherwise be searched to its end once per opening.
class ClosingFinder {
 public:
  ClosingFinder(QStringView text, bool shortcode) : text(text), shortcode(shortcode) {}

  // {start, end} of the closing, or start -1.
  std::pair<qsizetype, qsizetype> from(qsizetype at) {
    if (asked >= 0 && at >= asked && (found < 0 || at <= found)) return {found, foundEnd};
    asked = at;
    found = -1;
    for (qsizetype i = text.indexOf(shortcode ? u'[' : u'<', at); i >= 0;
         i = text.indexOf(shortcode ? u'[' : u'<', i + 1)) {
      if (i + 1 >= text.size() || text[i + 1] != u'/') continue;
      if (shortcode) {
        for (QLatin1String name : kShortcodes) {
          const qsizetype end = i + 2 + name.size();
          if (end < text.size() && startsWithCi(text, i + 2, name) && text[end] == u']') {
            found = i;
            foundEnd = end + 1;
            return {found, foundEnd};
          }
        }
      } else {
        for (QLatin1String name : kRawBlocks) {
          if (!startsWithCi(text, i + 2, name)) continue;
          qsizetype end = i + 2 + name.size();
          while (end < text.size() && spaces::isScriptSpace(text[end])) ++end;
          if (end < text.size() && text[end] == u'>') {
            found = i;
            foundEnd = end + 1;
            return {found, foundEnd};
          }
        }
      }
    }
    return {-1, -1};
  }

 private:
  QStringView text;
  bool shortcode;
  qsizetype asked = -1;
  qsizetype found = -1;
  qsizetype foundEnd = -1;
};

// A tag token at `at` ("<", items outside quotes or quoted stretches, ">"): its end, or -1.
// `read`: the end of what was read to know.
qsizetype tagTokenEnd(QStringView text, qsizetype at, qsizetype& read) {
  for (qsizetype i = at + 1; i < text.size(); ++i) {
    const QChar c = text[i];
    read = i + 1;
    if (c == u'>') return i + 1;
    if (c == u'<') return -1;
    if (c == u'"' || c == u'\'') {
      const qsizetype close = text.indexOf(c, i + 1);
      if (close < 0) {
        read = text.size();
        return -1;
      }
      i = close;
    }
  }
  read = text.size();
  return -1;
}

enum class TokenKind { Shortcode, RawBlock, Comment, Tag };
struct Token {
  qsizetype start = -1;
  qsizetype end = -1;
  TokenKind kind = TokenKind::Tag;
};

bool blockName(const QString& name) {
  static const QStringList names{"p", "div", "h1", "h2", "h3", "h4", "li", "blockquote", "pre"};
  return names.contains(name);
}

QString styleKey(const VisualStyle& s) {
  QString key;
  auto add = [&key](bool set, const QString& value) {
    key += set ? value : QString();
    key += u'\x1f';
  };
  add(bool(s.size), s.size ? QString::number(*s.size) : QString());
  add(bool(s.weight), s.weight ? QString::number(*s.weight) : QString());
  add(bool(s.italic), s.italic ? QString::number(*s.italic) : QString());
  add(bool(s.decoration), s.decoration ? QString::number(int(*s.decoration)) : QString());
  add(bool(s.color), s.color ? QString::number(*s.color) : QString());
  add(bool(s.background), s.background ? QString::number(*s.background) : QString());
  add(bool(s.family), s.family ? *s.family + u'\x1e' + s.fallbacks.join(u'\x1e') : QString());
  add(bool(s.lineHeight), s.lineHeight ? QString::number(*s.lineHeight) : QString());
  return key;
}

}  // namespace

// One pass over one source, from its start or from a checkpoint of an earlier parse.
class VisualParse {
 public:
  VisualParse(VisualParser& parser, const QString& source)
      : parser(parser),
        source(source),
        text(source),
        shortcodeClosings(text, true),
        rawClosings(text, false) {}

  // The whole source.
  VisualLayout run() {
    out.visible.reserve(source.size());
    out.checkpoints.push_back(here(0));
    return parseFrom(0);
  }

  // From a checkpoint of an earlier parse of a source that differs from this one only at and
  // after `reach` of the checkpoint: the layout of what follows it, in the offsets of the whole.
  // With `old` checkpoints (of a source whose text from `editEnd` on is this one's moved by
  // `shift`), stops at the first of them it reaches in the same state: `resumed` names it.
  VisualLayout runFrom(const VisualCheckpoint& start, const std::vector<VisualCheckpoint>* old,
                       std::size_t firstOld, qsizetype shift, qsizetype editEnd) {
    restore(start);
    oldPoints = old;
    oldFrom = firstOld;
    oldShift = shift;
    changedUntil = editEnd;
    return parseFrom(start.pos);
  }

  static constexpr std::size_t kNone = std::size_t(-1);
  std::size_t resumed = kNone;  // the old checkpoint the parse came back to
  qsizetype reach = 0;          // what the parse has read: source offsets below this one

 private:
  VisualLayout parseFrom(qsizetype pos) {
    trimmedEnd = text.size();
    while (trimmedEnd > 0 && spaces::isScriptSpace(text[trimmedEnd - 1])) --trimmedEnd;
    lastCheckpoint = pos;
    while (true) {
      const Token token = next(pos);
      plain(pos, token.start < 0 ? text.size() : token.start, false);
      if (token.start < 0) break;
      handle(token);
      pos = token.end;
      if (resumes(pos)) break;
      if (pos - lastCheckpoint >= parser.spacing && restartable(pos)) {
        out.checkpoints.push_back(here(pos));
        lastCheckpoint = pos;
      }
    }
    out.styles = parser.styles;
    out.trimmedEnd = trimmedEnd;
    return std::move(out);
  }

  void see(qsizetype end) { reach = std::max(reach, std::min(end, text.size())); }

  // A parse can start again just after a token unless an atom made before reaches past it, or
  // characters after it would join the run before it.
  bool restartable(qsizetype pos) const {
    if (consumedUntil > pos) return false;
    return out.runs.empty() || !out.runs.back().characters() || out.runs.back().end() < pos;
  }

  VisualCheckpoint here(qsizetype pos) const {
    VisualCheckpoint point;
    point.pos = pos;
    point.reach = std::max(reach, pos);
    point.runs = runBase + out.runs.size();
    point.visible = visibleBase + out.visible.size();
    point.objects = objectBase + out.objects.size();
    point.stack = stack;
    point.current = current;
    point.codeDepth = codeDepth;
    point.lastIsNewline = lastIsNewline;
    point.linkLength = last.openingLink ? pos - last.start : -1;
    return point;
  }

  void restore(const VisualCheckpoint& point) {
    reach = point.reach;
    runBase = point.runs;
    visibleBase = point.visible;
    objectBase = point.objects;
    stack = point.stack;
    current = point.current;
    codeDepth = point.codeDepth;
    lastIsNewline = point.lastIsNewline;
    last = point.linkLength >= 0 ? LastTag{point.pos - point.linkLength, point.pos, true} : LastTag{};
    consumedUntil = point.pos;
  }

  // Whether the parse is back at an old checkpoint past the change, in the same state.
  bool resumes(qsizetype pos) {
    if (!oldPoints || pos < changedUntil || !restartable(pos)) return false;
    const qsizetype before = pos - oldShift;
    auto it = std::lower_bound(oldPoints->begin() + std::ptrdiff_t(oldFrom), oldPoints->end(), before,
                               [](const VisualCheckpoint& point, qsizetype at) { return point.pos < at; });
    if (it == oldPoints->end() || it->pos != before || !it->sameState(here(pos))) return false;
    resumed = std::size_t(it - oldPoints->begin());
    return true;
  }

  Token next(qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == u'[') {
        const qsizetype nameEnd = nameAt(text, i + 1, kShortcodes);
        see(i + 11);  // the longest name and the character after it
        if (nameEnd < 0) continue;
        const qsizetype bracket = text.indexOf(u']', nameEnd);
        see(bracket < 0 ? text.size() : bracket + 1);
        if (bracket < 0) continue;
        const auto [close, closeEnd] = shortcodeClosings.from(bracket + 1);
        see(close < 0 ? text.size() : closeEnd);
        if (close >= 0) return {i, closeEnd, TokenKind::Shortcode};
      } else if (c == u'<') {
        const qsizetype nameEnd = nameAt(text, i + 1, kRawBlocks);
        see(i + 11);
        if (nameEnd >= 0) {
          const qsizetype gt = text.indexOf(u'>', nameEnd);
          see(gt < 0 ? text.size() : gt + 1);
          if (gt >= 0) {
            const auto [close, closeEnd] = rawClosings.from(gt + 1);
            see(close < 0 ? text.size() : closeEnd);
            if (close >= 0) return {i, closeEnd, TokenKind::RawBlock};
          }
        }
        if (text.mid(i, 4) == u"<!--") {
          const qsizetype close = text.indexOf(u"-->", i + 4);
          see(close < 0 ? text.size() : close + 3);
          if (close >= 0) return {i, close + 3, TokenKind::Comment};
        }
        qsizetype read = i + 1;
        const qsizetype end = tagTokenEnd(text, i, read);
        see(read);
        if (end >= 0) return {i, end, TokenKind::Tag};
      }
    }
    see(text.size());
    return {};
  }

  void handle(const Token& token) {
    const QStringView slice = text.mid(token.start, token.end - token.start);
    if (slice.startsWith(u"<!--")) {
      last = {};
      return;
    }
    if (slice.startsWith(u'[') && codeDepth > 0) {
      plain(token.start, token.end, true);
      last = {};
      return;
    }
    if (slice.startsWith(u'[') || nameAt(slice, 1, kRawBlocks) >= 0) {
      AtomKind kind = AtomKind::Component;
      QString label = QStringLiteral("网站组件 · 原样保留");
      if (slice.startsWith(u"[dlbox")) {
        kind = AtomKind::DownloadCard;
        label = QStringLiteral("下载链接卡片");
      } else if (slice.startsWith(u"[iframe")) {
        kind = AtomKind::ExternalLink;
        label = QStringLiteral("外部链接");
      } else if (slice.startsWith(u"<table")) {
        kind = AtomKind::Table;
        label = QStringLiteral("表格 · 点击编辑");
      }
      object(kind, token.start, token.end, {std::nullopt, label, false, {}, {}});
      last = {};
      return;
    }

    // A tag: "<", blanks, an optional "/", blanks, then the name.
    qsizetype i = 1;
    while (i < slice.size() && spaces::isScriptSpace(slice[i])) ++i;
    const bool closing = i < slice.size() && slice[i] == u'/';
    if (closing) ++i;
    while (i < slice.size() && spaces::isScriptSpace(slice[i])) ++i;
    const qsizetype nameStart = i;
    while (i < slice.size() && (isWord(slice[i]) || slice[i] == u':' || slice[i] == u'-')) ++i;
    if (i == nameStart) {
      object(AtomKind::NamelessTag, token.start, token.end,
             {std::nullopt, QStringLiteral("HTML组件 · 原样保留"), false, {}, {}});
      last = {};
      return;
    }
    const QString name = slice.mid(nameStart, i - nameStart).toString().toLower();

    if (closing) {
      for (auto entry = stack.size(); entry-- > 0;) {
        if (stack[entry].name != name) continue;
        current = stack[entry].style;
        for (auto k = entry; k < stack.size(); ++k)
          if (stack[k].name == u"pre" || stack[k].name == u"code") --codeDepth;
        stack.resize(entry);
        break;
      }
      if (blockName(name)) blockEnd(token, slice);
      last = {};
      return;
    }

    if (name == u"img") {
      image(token);
    } else if (name == u"br") {
      single(AtomKind::LineBreak, token.start, token.end, QStringLiteral("\n"));
    } else if (name == u"hr") {
      object(AtomKind::Rule, token.start, token.end,
             {std::nullopt, QString(12, QChar(0x2500)), false, {}, {}});
    } else {
      stack.push_back({current, name});
      if (name == u"pre" || name == u"code") ++codeDepth;
      const auto& info = parser.tagInfo(slice.toString());
      current = parser.mergedStyle(current, name, info.style);
    }
    last = {token.start, token.end, name == u"a" && slice.size() > 1 && lower(slice[1]) == u'a'};
  }

  void blockEnd(const Token& token, QStringView slice) {
    if (token.end >= trimmedEnd || lastIsNewline) return;
    qsizetype end = token.start;
    const QString closer = slice.toString().toLower();
    if (closer == u"</p>" || closer == u"</div>") {
      const QString tag = closer.mid(2, closer.size() - 3);
      qsizetype i = token.end;
      while (i < text.size() && spaces::isScriptSpace(text[i])) ++i;
      see(i + 2 + tag.size());
      if (i < text.size() && text[i] == u'<' && startsWithCi(text, i + 1, QLatin1String(tag.toLatin1()))) {
        qsizetype j = i + 1 + tag.size();
        if (j < text.size() && text[j] == u'>') {
          end = j + 1;
        } else if (j < text.size() && spaces::isScriptSpace(text[j])) {
          const qsizetype gt = text.indexOf(u'>', j);
          see(gt < 0 ? text.size() : gt + 1);
          if (gt >= 0) end = gt + 1;
        }
      }
    }
    single(AtomKind::BlockEnd, token.start, end, QStringLiteral("\n"));
  }

  void image(const Token& token) {
    qsizetype start = token.start, end = token.end;
    if (last.openingLink) {
      bool spaces = true;
      for (qsizetype i = last.end; i < token.start && spaces; ++i) spaces = spaces::isScriptSpace(text[i]);
      qsizetype i = token.end;
      while (i < text.size() && spaces::isScriptSpace(text[i])) ++i;
      see(i + 3);
      if (spaces && startsWithCi(text, i, QLatin1String("</a"))) {
        qsizetype j = i + 3;
        while (j < text.size() && spaces::isScriptSpace(text[j])) ++j;
        see(j + 1);
        if (j < text.size() && text[j] == u'>') {
          start = last.start;
          end = j + 1;
        }
      }
    }
    const auto& info = parser.tagInfo(text.mid(token.start, token.end - token.start).toString());
    static const Regex widthDeclaration(QStringLiteral(R"((?:^|;)\s*width\s*:\s*([^;]+))"),
                                        QStringLiteral("i"));
    static const Regex heightDeclaration(QStringLiteral(R"((?:^|;)\s*height\s*:\s*([^;]+))"),
                                         QStringLiteral("i"));
    VisualObject image;
    image.src = info.src;
    image.label = info.alt.isEmpty() ? QStringLiteral("正文图片") : info.alt;
    image.blurred = info.blurred;
    const auto width = widthDeclaration.match(info.style);
    image.width = width ? width->captured(1).trimmed() : info.width;
    const auto height = heightDeclaration.match(info.style);
    image.height = height ? height->captured(1).trimmed() : info.height;
    object(AtomKind::Image, start, end, std::move(image));
  }

  // The plain-text step over [from, to). `literal`: a shortcode inside code, never dropped.
  void plain(qsizetype from, qsizetype to, bool literal) {
    from = std::max(from, consumedUntil);
    if (from >= to) return;
    see(to);
    const QStringView stretch = text.mid(from, to - from);
    if (!literal && codeDepth == 0 && stretch.contains(u'\n') && spaces::blank(stretch)) {
      bool ecmaBlank = true;
      for (QChar c : stretch) ecmaBlank = ecmaBlank && spaces::isScriptSpace(c);
      if (ecmaBlank) return;
    }
    qsizetype runFrom = from;
    for (qsizetype i = from; i < to; ++i) {
      if (text[i] != u'&') continue;
      const qsizetype end = referenceEnd(i, to);
      if (end < 0) continue;
      characters(runFrom, i);
      single(AtomKind::Reference, i, end, parser.decodedReference(text.mid(i, end - i).toString()));
      runFrom = end;
      i = end - 1;
    }
    characters(runFrom, to);
  }

  // "&(?:#x[\da-fA-F]+|#\d+|\w+);" at `at`, within `limit`: its end, or -1.
  qsizetype referenceEnd(qsizetype at, qsizetype limit) const {
    qsizetype i = at + 1;
    if (i < limit && text[i] == u'#') {
      ++i;
      const bool hex = i < limit && text[i] == u'x';
      if (hex) ++i;
      const qsizetype digits = i;
      while (i < limit && (hex ? isHex(text[i]) : text[i].unicode() >= '0' && text[i].unicode() <= '9')) ++i;
      if (i == digits) {
        // "&#x;" is not hexadecimal, but "&#x" can still not be decimal: no reference.
        return -1;
      }
    } else {
      const qsizetype word = i;
      while (i < limit && isWord(text[i])) ++i;
      if (i == word) return -1;
    }
    return i < limit && text[i] == u';' ? i + 1 : -1;
  }

  void characters(qsizetype from, qsizetype to) {
    if (from >= to) return;
    const qsizetype vstart = visibleBase + out.visible.size();
    if (!out.runs.empty()) {
      VisualRun& prev = out.runs.back();
      if (prev.characters() && prev.style == current && prev.end() == from) {
        prev.length += to - from;
        prev.sourceLength += to - from;
        out.visible.append(text.mid(from, to - from));
        lastIsNewline = text[to - 1] == u'\n';
        return;
      }
    }
    out.runs.push_back({vstart, from, to - from, to - from, AtomKind::Character, current, -1});
    out.visible.append(text.mid(from, to - from));
    lastIsNewline = text[to - 1] == u'\n';
  }

  void single(AtomKind kind, qsizetype start, qsizetype end, const QString& visible, int objectIndex = -1) {
    dropFrom(start);
    out.runs.push_back(
        {visibleBase + out.visible.size(), start, visible.size(), end - start, kind, current, objectIndex});
    out.visible.append(visible);
    lastIsNewline = visible == u"\n";
    consumedUntil = std::max(consumedUntil, end);
  }

  void object(AtomKind kind, qsizetype start, qsizetype end, VisualObject object) {
    out.objects.push_back(std::move(object));
    single(kind, start, end, QString(kObjectCharacter), int(objectBase + out.objects.size() - 1));
  }

  // An atom whose range reaches back over blanks already made (an image with its link) takes
  // their place: atom ranges never overlap.
  void dropFrom(qsizetype start) {
    while (!out.runs.empty() && out.runs.back().end() > start) {
      VisualRun& prev = out.runs.back();
      if (prev.characters() && prev.start < start) {
        const qsizetype keep = start - prev.start;
        out.visible.truncate(prev.vstart - visibleBase + keep);
        prev.length = prev.sourceLength = keep;
        break;
      }
      out.visible.truncate(prev.vstart - visibleBase);
      out.runs.pop_back();
    }
  }

  using Entry = VisualCheckpoint::Open;
  struct LastTag {
    qsizetype start = -1;
    qsizetype end = -1;
    bool openingLink = false;
  };

  VisualParser& parser;
  const QString& source;
  QStringView text;
  ClosingFinder shortcodeClosings;
  ClosingFinder rawClosings;
  VisualLayout out;
  std::vector<Entry> stack;
  int current = 0;
  int codeDepth = 0;
  bool lastIsNewline = false;
  qsizetype consumedUntil = 0;
  qsizetype trimmedEnd = 0;
  LastTag last;
  // Where this parse's output stands in the whole layout (not 0 when it starts at a checkpoint).
  std::size_t runBase = 0;
  qsizetype visibleBase = 0;
  std::size_t objectBase = 0;
  qsizetype lastCheckpoint = 0;
  const std::vector<VisualCheckpoint>* oldPoints = nullptr;
  std::size_t oldFrom = 0;
  qsizetype oldShift = 0;
  qsizetype changedUntil = 0;
};

VisualParser::VisualParser(qsizetype checkpointSpacing) : spacing(std::max<qsizetype>(1, checkpointSpacing)) {
  internStyle(VisualStyle{});
}

VisualLayout VisualParser::parse(const QString& source) {
  ++whole;
  return VisualParse(*this, source).run();
}

namespace {

bool sameObject(const VisualObject& a, const VisualObject& b) {
  return a.src == b.src && a.label == b.label && a.blurred == b.blurred && a.width == b.width &&
         a.height == b.height;
}

// Two runs that draw the same: the same units in the same style, or the same object. Each with
// its layout's visible text and objects, which may begin at an offset of the whole.
struct RunsOf {
  const VisualLayout& layout;
  qsizetype visibleBase = 0;
  std::size_t objectBase = 0;
  QStringView text(const VisualRun& run) const {
    return QStringView(layout.visible).mid(run.vstart - visibleBase, run.length);
  }
  const VisualObject& object(const VisualRun& run) const {
    return layout.objects[std::size_t(run.object) - objectBase];
  }
};

bool sameRun(const RunsOf& a, const VisualRun& x, const RunsOf& b, const VisualRun& y) {
  if (x.length != y.length || x.kind != y.kind || x.style != y.style || x.isObject() != y.isObject())
    return false;
  if (x.isObject()) return sameObject(a.object(x), b.object(y));
  return a.text(x) == b.text(y);
}

// The runs [oldFirst, oldLast) of `a` became [newFirst, newLast) of `b`: the stretch between the
// runs both begin and end with.
VisualChange changedWithin(const RunsOf& a, std::size_t oldFirst, std::size_t oldLast, qsizetype oldEnd,
                           const RunsOf& b, std::size_t newFirst, std::size_t newLast, qsizetype newEnd) {
  const auto& x = a.layout.runs;
  const auto& y = b.layout.runs;
  std::size_t head = 0;
  while (oldFirst + head < oldLast && newFirst + head < newLast &&
         sameRun(a, x[oldFirst + head], b, y[newFirst + head]))
    ++head;
  std::size_t tail = 0;
  while (oldFirst + head + tail < oldLast && newFirst + head + tail < newLast &&
         sameRun(a, x[oldLast - 1 - tail], b, y[newLast - 1 - tail]))
    ++tail;
  VisualChange change;
  change.from = oldFirst + head < oldLast ? x[oldFirst + head].vstart : oldEnd;
  change.oldTo = tail > 0 ? x[oldLast - tail].vstart : oldEnd;
  change.newTo = tail > 0 ? y[newLast - tail].vstart : newEnd;
  change.oldTo = std::max(change.from, change.oldTo);
  change.newTo = std::max(change.from, change.newTo);
  return change;
}

}  // namespace

VisualChange VisualLayout::changeBetween(const VisualLayout& before, const VisualLayout& after) {
  return changedWithin({before}, 0, before.runs.size(), before.visible.size(), {after}, 0, after.runs.size(),
                       after.visible.size());
}

VisualChange VisualParser::reparse(VisualLayout& layout, const QString& source, qsizetype from,
                                   qsizetype oldTo, qsizetype newTo) {
  auto wholly = [&] {
    VisualLayout fresh = parse(source);
    const VisualChange change = VisualLayout::changeBetween(layout, fresh);
    layout = std::move(fresh);
    return change;
  };
  // The end of the text without its trailing white space decides the last block's line: an edit
  // there is parsed whole.
  std::vector<VisualCheckpoint>& points = layout.checkpoints;
  if (points.empty() || oldTo >= layout.trimmedEnd) return wholly();
  // The last checkpoint whose parse read nothing the edit changed (the first one read nothing).
  const auto after =
      std::upper_bound(points.begin(), points.end(), from,
                       [](qsizetype at, const VisualCheckpoint& point) { return at < point.reach; });
  if (after == points.begin()) return wholly();
  const std::size_t first = std::size_t(after - points.begin()) - 1;
  const VisualCheckpoint start = points[first];
  const qsizetype shift = newTo - oldTo;

  VisualParse parse(*this, source);
  VisualLayout made = parse.runFrom(start, &points, first + 1, shift, newTo);
  const bool resumed = parse.resumed != VisualParse::kNone;
  const std::size_t oldRuns = resumed ? points[parse.resumed].runs : layout.runs.size();
  const qsizetype oldVisible = resumed ? points[parse.resumed].visible : layout.visible.size();
  const std::size_t oldObjects = resumed ? points[parse.resumed].objects : layout.objects.size();
  const std::size_t oldPoints = resumed ? parse.resumed : points.size();

  const VisualChange change =
      changedWithin({layout}, start.runs, oldRuns, oldVisible, {made, start.visible, start.objects}, 0,
                    made.runs.size(), start.visible + made.visible.size());

  // What follows the parsed stretch moves by what it changed.
  const qsizetype visibleShift = start.visible + made.visible.size() - oldVisible;
  const qsizetype objectShift = qsizetype(start.objects + made.objects.size()) - qsizetype(oldObjects);
  const qsizetype runShift = qsizetype(start.runs + made.runs.size()) - qsizetype(oldRuns);
  for (std::size_t i = oldRuns; i < layout.runs.size(); ++i) {
    VisualRun& run = layout.runs[i];
    run.vstart += visibleShift;
    run.start += shift;
    if (run.isObject()) run.object += int(objectShift);
  }
  for (std::size_t i = oldPoints; i < points.size(); ++i) {
    VisualCheckpoint& point = points[i];
    point.pos += shift;
    point.reach = std::max(point.reach + shift, parse.reach);
    point.runs = std::size_t(qsizetype(point.runs) + runShift);
    point.visible += visibleShift;
    point.objects = std::size_t(qsizetype(point.objects) + objectShift);
  }
  auto splice = [](auto& into, std::size_t from, std::size_t to, auto& with) {
    into.erase(into.begin() + std::ptrdiff_t(from), into.begin() + std::ptrdiff_t(to));
    into.insert(into.begin() + std::ptrdiff_t(from), std::make_move_iterator(with.begin()),
                std::make_move_iterator(with.end()));
  };
  splice(layout.runs, start.runs, oldRuns, made.runs);
  splice(layout.objects, start.objects, oldObjects, made.objects);
  splice(points, first + 1, oldPoints, made.checkpoints);
  layout.visible.replace(start.visible, oldVisible - start.visible, made.visible);
  layout.styles = std::move(made.styles);
  layout.trimmedEnd = made.trimmedEnd;
  return change;
}

const VisualParser::TagInfo& VisualParser::tagInfo(const QString& token) {
  auto found = tags.constFind(token);
  if (found != tags.constEnd()) return *found;
  TagInfo info;
  try {
    const auto fragment = html::parseFragment(token);
    if (const html::Node* element = fragment->firstElementChild()) {
      info.element = true;
      info.style = element->attribute(u"style");
      if (element->hasAttribute(u"src")) info.src = element->attribute(u"src");
      info.alt = element->attribute(u"alt");
      info.blurred = element->hasClass(u"blur-img");
      info.width = element->attribute(u"width");
      info.height = element->attribute(u"height");
    }
  } catch (const std::exception&) {
    // A token the parser refuses reads as a tag without attributes.
  }
  return *tags.insert(token, info);
}

const QString& VisualParser::decodedReference(const QString& reference) {
  auto found = references.constFind(reference);
  if (found != references.constEnd()) return *found;
  QString decoded = reference;
  try {
    decoded = html::parseFragment(reference)->textContent();
  } catch (const std::exception&) {
  }
  if (decoded.isEmpty()) decoded = reference;
  return *references.insert(reference, decoded);
}

int VisualParser::internStyle(const VisualStyle& style) {
  const QString key = QStringLiteral("=") + styleKey(style);
  auto found = merges.constFind(key);
  if (found != merges.constEnd()) return *found;
  styles.push_back(style);
  const int index = int(styles.size() - 1);
  merges.insert(key, index);
  return index;
}

int VisualParser::mergedStyle(int current, const QString& name, const QString& styleAttribute) {
  const QString key = QString::number(current) + u'\x1f' + name + u'\x1f' + styleAttribute;
  auto found = merges.constFind(key);
  if (found != merges.constEnd()) return *found;
  const int index = internStyle(styles[current].merged(visual_editor::tagStyle(name, styleAttribute)));
  merges.insert(key, index);
  return index;
}

std::size_t VisualLayout::runEndingAtOrAfter(qsizetype v) const {
  auto it = std::lower_bound(runs.begin(), runs.end(), v,
                             [](const VisualRun& run, qsizetype value) { return run.vend() < value; });
  return std::size_t(it - runs.begin());
}

qsizetype VisualLayout::sourceOffset(qsizetype v) const {
  v = std::clamp<qsizetype>(v, 0, visible.size());
  std::size_t index = runEndingAtOrAfter(v);
  if (index == runs.size()) return runs.empty() ? 0 : runs.back().end();
  const VisualRun& run = runs[index];
  if (run.characters()) return run.start + std::max<qsizetype>(0, v - run.vstart);
  return v == run.vend() && v > run.vstart ? run.end() : run.start;
}

qsizetype VisualLayout::visibleOffset(qsizetype s) const {
  auto it = std::lower_bound(runs.begin(), runs.end(), s, [](const VisualRun& run, qsizetype value) {
    return !(run.start >= value || run.end() > value);
  });
  if (it == runs.end()) return visible.size();
  if (it->characters()) return it->vstart + std::max<qsizetype>(0, s - it->start);
  return s <= it->start ? it->vstart : it->vend();
}

std::vector<VisualAtom> VisualLayout::atoms() const {
  std::vector<VisualAtom> all;
  all.reserve(visible.size());
  for (const VisualRun& run : runs) {
    if (run.characters()) {
      for (qsizetype k = 0; k < run.length; ++k)
        all.push_back(
            {visible.mid(run.vstart + k, 1), run.start + k, run.start + k + 1, run.style, run.kind, {}});
    } else {
      all.push_back({visible.mid(run.vstart, run.length), run.start, run.end(), run.style, run.kind,
                     run.isObject() ? objects[std::size_t(run.object)] : VisualObject{}});
    }
  }
  return all;
}

namespace {

// Characters whose coming or going changes no token around them: ASCII punctuation and controls
// can start or end markup (a tag, a comment, a reference, a shortcode); surrogates are left to
// the full path.
bool inert(QStringView text) {
  for (QChar c : text) {
    const ushort u = c.unicode();
    if (u < 0x80 && !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' '))
      return false;
    if (c.isSurrogate()) return false;
  }
  return true;
}

// Letters that meet at `at` after "<", "[" or "&" could complete a tag name, a shortcode or a
// reference. Only the run's own text can hold one: what stands before the run is a whole token
// (a tag, a comment, a reference, a component), which letters after it do not change.
bool markupBefore(const QString& source, const VisualRun& run, qsizetype at) {
  for (qsizetype i = std::max<qsizetype>(run.start, at - 40); i < at; ++i) {
    const QChar c = source[i];
    if (c == u'<' || c == u'[' || c == u'&') return true;
  }
  return false;
}

}  // namespace

bool VisualLayout::removeFromRun(const QString& source, std::size_t index, qsizetype at, qsizetype count,
                                 const QString* visibleAfter) {
  if (index >= runs.size() || count <= 0) return false;
  VisualRun& run = runs[index];
  // The run keeps its last character (what the next block end looks at), and the source its
  // last visible one.
  if (!run.characters() || at < run.start || at + count >= run.end() || at + count >= trimmedEnd)
    return false;
  const qsizetype v = run.vstart + (at - run.start);
  if (!inert(QStringView(visible).mid(v, count)) || markupBefore(source, run, at)) return false;
  // White space with a line feed between blocks is no text: the run keeps something else.
  bool solid = false;
  for (qsizetype i = run.vstart; i < run.vend() && !solid; ++i)
    solid = (i < v || i >= v + count) && !visible[i].isSpace() && visible[i] != QChar(0xFEFF);
  if (!solid) return false;
  if (visibleAfter)
    visible = *visibleAfter;
  else
    visible.remove(v, count);
  run.length -= count;
  run.sourceLength -= count;
  shiftAfter(index, at, -count);
  trimmedEnd -= count;
  return true;
}

bool VisualLayout::insertIntoRun(const QString& source, std::size_t index, qsizetype at, const QString& text,
                                 const QString* visibleAfter) {
  if (index >= runs.size() || text.isEmpty()) return false;
  VisualRun& run = runs[index];
  if (!run.characters() || at < run.start || at > run.end() || at >= trimmedEnd) return false;
  // Text after a visible line feed would let the next closing block tag make a line of its own.
  if (at == run.end() && visible[run.vend() - 1] == u'\n') return false;
  if (!inert(text) || markupBefore(source, run, at)) return false;
  const qsizetype k = text.size();
  if (visibleAfter)
    visible = *visibleAfter;
  else
    visible.insert(run.vstart + (at - run.start), text);
  run.length += k;
  run.sourceLength += k;
  shiftAfter(index, at, k);
  trimmedEnd += k;
  return true;
}

void VisualLayout::shiftAfter(std::size_t index, qsizetype at, qsizetype units) {
  for (std::size_t i = index + 1; i < runs.size(); ++i) {
    runs[i].vstart += units;
    runs[i].start += units;
  }
  // Units inserted at `at`, or removed from `at` on: the checkpoints after them move, and what a
  // parse read past `at` moves with the text it read.
  const qsizetype removedEnd = at + std::max<qsizetype>(0, -units);
  for (VisualCheckpoint& point : checkpoints) {
    if (point.pos > at && point.pos >= removedEnd) {
      point.pos += units;
      point.visible += units;
    }
    if (point.reach > at) point.reach = std::max(at, point.reach + units);
  }
}
