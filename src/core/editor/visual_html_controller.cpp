#include "core/editor/visual_html_controller.h"

#include <algorithm>
#include <utility>

#include "base/regex.h"
#include "base/spaces.h"
#include "core/editor/editor_text.h"
#include "core/reader/html_cleanup.h"

namespace {

bool highSurrogate(QChar c) { return c.isHighSurrogate(); }
bool lowSurrogate(QChar c) { return c.isLowSurrogate(); }

// Between a high and a low surrogate of `text`.
bool splitsPair(const QString& text, qsizetype at) {
  return at > 0 && at < text.size() && highSurrogate(text[at - 1]) && lowSurrogate(text[at]);
}

// Units that empty editing markup may hold: white space (with U+200B). Any other character, and
// any object, keeps the elements around it from being empty.
bool emptiable(QChar c) { return spaces::isScriptSpace(c) || c == QChar(0x200B); }

bool startsWithName(const QString& text, qsizetype at, QLatin1String name) {
  if (at + name.size() > text.size()) return false;
  for (qsizetype i = 0; i < name.size(); ++i)
    if (text[at + i].toLower() != QLatin1Char(name[i])) return false;
  return true;
}

// Whether [from, to) of `text` holds the start or the end of something the cleanup keeps as it is
// (code, preformatted text, scripts, styles, text areas, comments, shortcodes).
bool touchesKept(const QString& text, qsizetype from, qsizetype to) {
  static const QLatin1String kept[] = {QLatin1String("pre"), QLatin1String("code"), QLatin1String("script"),
                                       QLatin1String("style"), QLatin1String("textarea")};
  for (qsizetype i = from; i < to; ++i) {
    const QChar c = text[i];
    if (c == u'[') return true;
    if (c == u'-' && QStringView(text).mid(i, 3) == u"-->") return true;
    if (c != u'<') continue;
    qsizetype j = i + 1;
    if (j < text.size() && text[j] == u'!') return true;
    if (j < text.size() && text[j] == u'/') ++j;
    for (QLatin1String name : kept)
      if (startsWithName(text, j, name)) return true;
  }
  return false;
}

}  // namespace

QString VisualHtmlController::typedSource(QString typed) {
  typed.remove(kObjectCharacter);
  // An edit that splits a pair removes the whole character: the half the field kept is not
  // written back as a lone surrogate.
  for (qsizetype i = typed.size(); i-- > 0;) {
    const QChar c = typed[i];
    const bool paired = c.isHighSurrogate()  ? i + 1 < typed.size() && typed[i + 1].isLowSurrogate()
                        : c.isLowSurrogate() ? i > 0 && typed[i - 1].isHighSurrogate()
                                             : true;
    if (!paired) typed.remove(i, 1);
  }
  return editor_text::escapeLines(typed);
}

void VisualHtmlController::takeSource(QString next, std::optional<VisualChange> known) {
  if (atoms.checkpoints.empty()) {
    ++revisions;
    html = std::move(next);
    VisualLayout fresh = parser.parse(html);
    change = VisualLayout::changeBetween(atoms, fresh);
    atoms = std::move(fresh);
    return;
  }
  qsizetype head = 0, oldTo = 0, newTo = 0;
  if (known) {
    head = known->from;
    oldTo = known->oldTo;
    newTo = known->newTo;
  } else {
    head = editor_text::commonPrefix(html, next);
    const qsizetype tail =
        editor_text::commonSuffix(QStringView(html).mid(head), QStringView(next).mid(head));
    oldTo = html.size() - tail;
    newTo = next.size() - tail;
  }
  html = std::move(next);
  if (head == oldTo && head == newTo) {
    change = {};
    return;
  }
  ++revisions;
  change = parser.reparse(atoms, html, head, oldTo, newTo);
}

void VisualHtmlController::load(const QString& source, std::optional<qsizetype> start,
                                std::optional<qsizetype> end) {
  inLoad = true;
  takeSource(source);
  const qsizetype total = atoms.visible.size();
  shown = {atoms.visible, start ? visibleOffset(*start) : total, end ? visibleOffset(*end) : total, -1, -1};
  inLoad = false;
}

qsizetype VisualHtmlController::sourceOffset(qsizetype visible) const {
  if (atoms.runs.empty()) {
    static const Regex finalBlock(QStringLiteral(R"(</(?:p|div)>\s*$)"), QStringLiteral("i"));
    if (const auto match = finalBlock.match(html)) return match->start();
    return html.size();
  }
  return atoms.sourceOffset(visible);
}

qsizetype VisualHtmlController::visibleOffset(qsizetype source) const { return atoms.visibleOffset(source); }

std::optional<VisualHtmlController::ObjectAt> VisualHtmlController::objectAt(qsizetype visible) const {
  if (visible < 0 || visible >= atoms.visible.size()) return std::nullopt;
  const std::size_t index = atoms.runEndingAtOrAfter(visible + 1);
  if (index == atoms.runs.size()) return std::nullopt;
  const VisualRun& run = atoms.runs[index];
  if (!run.isObject() || run.vstart != visible) return std::nullopt;
  return ObjectAt{run.start, run.end(), html.mid(run.start, run.sourceLength), run.kind,
                  atoms.objects[std::size_t(run.object)]};
}

std::optional<std::pair<qsizetype, qsizetype>> VisualHtmlController::emptiedStretch(
    const QString& result, qsizetype s, qsizetype removedEnd, qsizetype at, qsizetype cut) const {
  // An element the deletion left empty held the removed units and nothing else that shows: it
  // lies after the last unit before them that no empty element can hold, and before the first one
  // after them. Both are text or objects, never inside a tag, so the stretch between them is
  // whole markup; a few kilobytes at most are looked at.
  constexpr qsizetype kReach = 16 * 1024;
  const auto& runs = atoms.runs;
  qsizetype from = 0;
  for (std::size_t i = s > 0 ? atoms.runEndingAtOrAfter(s) : 0; s > 0 && i < runs.size(); --i) {
    const VisualRun& run = runs[i];
    if (at - run.end() > kReach) return std::nullopt;
    if (run.isObject()) {
      from = run.end();
      break;
    }
    bool found = false;
    if (run.characters())
      for (qsizetype v = std::min(run.vend(), s); v-- > run.vstart;)
        if (!emptiable(atoms.visible[v])) {
          from = run.start + (v - run.vstart) + 1;
          found = true;
          break;
        }
    if (found || i == 0) break;
  }
  qsizetype to = html.size();
  for (std::size_t i = atoms.runEndingAtOrAfter(removedEnd + 1); i < runs.size(); ++i) {
    const VisualRun& run = runs[i];
    if (run.start - cut > kReach) return std::nullopt;
    if (run.isObject()) {
      to = run.start;
      break;
    }
    bool found = false;
    if (run.characters())
      for (qsizetype v = std::max(run.vstart, removedEnd); v < run.vend(); ++v)
        if (!emptiable(atoms.visible[v])) {
          to = run.start + (v - run.vstart);
          found = true;
          break;
        }
    if (found) break;
  }
  if (from > at || to < cut) return std::nullopt;
  to += result.size() - html.size();
  // Inside code or a text area, or near the start or end of anything the cleanup keeps as it is,
  // only the whole source tells what the cleanup would leave: the parse state from the last
  // checkpoint before the stretch, and the markup after it, say whether that can be.
  const auto& points = atoms.checkpoints;
  const auto after =
      std::upper_bound(points.begin(), points.end(), from,
                       [](qsizetype value, const VisualCheckpoint& point) { return value < point.pos; });
  if (after == points.begin()) return std::nullopt;
  const VisualCheckpoint& point = *(after - 1);
  if (point.codeDepth > 0 || from - point.pos > kReach) return std::nullopt;
  for (const VisualCheckpoint::Open& open : point.stack)
    if (open.name == u"textarea") return std::nullopt;
  if (touchesKept(result, point.pos, to)) return std::nullopt;
  return std::pair{from, to};
}

void VisualHtmlController::setValue(const Value& next, std::optional<VisualChange> changed) {
  const QString& old = atoms.visible;
  if (inLoad || next.text == old) {
    shown = next;
    return;
  }
  const QString& now = next.text;

  // The changed stretch: [s, oe) of the old text became [s, ne) of the new one, the longest
  // common start first. Where the field said what it changed, the texts are compared only from
  // there (the same stretch as comparing them whole: a typed unit repeating the one after it
  // lands after it).
  qsizetype s = 0, oe = 0, ne = 0;
  if (changed && changed->from >= 0 && changed->from <= changed->oldTo && changed->from <= changed->newTo &&
      changed->oldTo <= old.size() && changed->newTo <= now.size() &&
      old.size() - changed->oldTo == now.size() - changed->newTo) {
    s = changed->from;
    while (s < old.size() && s < now.size() && old[s] == now[s]) ++s;
    const qsizetype common = std::min({old.size() - changed->oldTo, old.size() - s, now.size() - s});
    oe = old.size() - common;
    ne = now.size() - common;
    while (oe > s && ne > s && old[oe - 1] == now[ne - 1]) --oe, --ne;
  } else {
    s = editor_text::commonPrefix(old, now);
    const qsizetype common = editor_text::commonSuffix(QStringView(old).mid(s), QStringView(now).mid(s));
    oe = old.size() - common;
    ne = now.size() - common;
  }

  // Whole atoms only: a multi-unit atom (a decoded reference) is replaced as a whole.
  {
    const std::size_t first = atoms.runEndingAtOrAfter(s + 1);
    if (first < atoms.runs.size()) {
      const VisualRun& run = atoms.runs[first];
      if (!run.characters() && run.vstart < s && s < run.vend()) s = run.vstart;
    }
    const std::size_t last = atoms.runEndingAtOrAfter(oe + 1);
    if (last < atoms.runs.size()) {
      const VisualRun& run = atoms.runs[last];
      if (!run.characters() && run.vstart < oe && oe < run.vend()) {
        ne += run.vend() - oe;
        oe = run.vend();
      }
    }
  }
  // Whole characters: both halves of a surrogate pair go together.
  if (splitsPair(old, s)) --s;
  const qsizetype x = splitsPair(old, oe) ? 1 : 0;
  const qsizetype removedEnd = oe + x;

  QString typed = now.mid(s, ne + x - s);
  const QString inserted = typedSource(typed);
  typed.remove(kObjectCharacter);

  // The source ranges of the atoms that overlap the removed visible stretch, in order.
  std::vector<std::pair<qsizetype, qsizetype>> ranges;
  if (s < removedEnd) {
    for (std::size_t i = atoms.runEndingAtOrAfter(s + 1); i < atoms.runs.size(); ++i) {
      const VisualRun& run = atoms.runs[i];
      if (run.vstart >= removedEnd) break;
      if (run.vend() <= s || run.sourceLength == 0) continue;
      if (run.characters()) {
        const qsizetype from = std::max(s, run.vstart) - run.vstart;
        const qsizetype to = std::min(removedEnd, run.vend()) - run.vstart;
        ranges.emplace_back(run.start + from, run.start + to);
      } else {
        ranges.emplace_back(run.start, run.end());
      }
    }
  }
  const qsizetype at = ranges.empty() ? sourceOffset(s) : ranges.front().first;

  QString result;
  qsizetype kept = 0;
  for (const auto& [from, to] : ranges) kept += to - from;
  result.reserve(html.size() - kept + inserted.size());
  result.append(QStringView(html).left(at));
  result.append(inserted);
  qsizetype cursor = at;
  for (const auto& [from, to] : ranges) {
    result.append(QStringView(html).mid(cursor, from - cursor));
    cursor = to;
  }
  result.append(QStringView(html).mid(cursor));
  // Where the new source differs from the old one, when known: [at, cut) became [at, newEnd).
  const qsizetype cut = ranges.empty() ? at : ranges.back().second;
  std::optional<VisualChange> known = VisualChange{at, cut, cut + result.size() - html.size()};
  if (s < removedEnd) {
    // Elements the deletion left empty go (the cleanup reads only around it where it can).
    if (const auto stretch = emptiedStretch(result, s, removedEnd, at, cut)) {
      const auto [from, to] = *stretch;
      const QString cleaned = html_cleanup::removeEmptyEditingMarkup(result.mid(from, to - from));
      if (cleaned.size() != to - from) {
        known = VisualChange{from, to - (result.size() - html.size()), from + cleaned.size()};
        result.replace(from, to - from, cleaned);
      }
    } else {
      ++cleanups;
      result = html_cleanup::removeEmptyEditingMarkup(result);
      known.reset();
    }
  }

  if (result.size() > kMaxSource) {
    if (onMessage) onMessage(QStringLiteral("正文请控制在100万字符以内，已保留修改前的内容"));
    return;
  }
  const bool plainInsertion = ranges.empty() && s == removedEnd && inserted == typed;
  // A deletion of characters of one run, which left no markup empty (the cleanup took nothing).
  const bool plainDeletion = inserted.isEmpty() && ranges.size() == 1 &&
                             result.size() == html.size() - (ranges.front().second - ranges.front().first);
  const std::size_t run = atoms.runEndingAtOrAfter(s + (plainDeletion ? 1 : 0));
  // The common keystrokes, typing into text and deleting from it, shift the atoms after them;
  // other edits parse again around the change.
  bool quick = false;
  if (plainInsertion || plainDeletion) {
    QString previous = std::exchange(html, std::move(result));
    const qsizetype removed = plainDeletion ? ranges.front().second - at : 0;
    const qsizetype v = atoms.visibleOffset(at);
    // The field's text is then the new visible text: the layout shares it instead of changing a
    // copy of its own (a million characters at each key).
    const QString* after = now.size() == old.size() + inserted.size() - removed ? &now : nullptr;
    quick = plainInsertion ? atoms.insertIntoRun(html, run, at, inserted, after)
                           : atoms.removeFromRun(html, run, at, removed, after);
    if (quick) {
      change = {v, v + removed, v + inserted.size()};
      ++revisions;
    } else {
      result = std::exchange(html, std::move(previous));
    }
  }
  if (!quick) takeSource(std::move(result), known);
  const qsizetype total = atoms.visible.size();
  Value written;
  written.text = atoms.visible;
  written.base = std::clamp<qsizetype>(next.base, 0, total);
  written.extent = std::clamp<qsizetype>(next.extent, 0, total);
  if (next.composeStart >= 0 && next.composeEnd <= total && next.composeStart <= next.composeEnd) {
    written.composeStart = next.composeStart;
    written.composeEnd = next.composeEnd;
  }
  shown = std::move(written);
  if (onChanged) onChanged();
}
