#include "core/editor/visual_html_controller.h"

#include <algorithm>
#include <utility>

#include "base/regex.h"
#include "core/editor/editor_text.h"
#include "core/reader/html_cleanup.h"

namespace {

bool highSurrogate(QChar c) { return c.isHighSurrogate(); }
bool lowSurrogate(QChar c) { return c.isLowSurrogate(); }

// Between a high and a low surrogate of `text`.
bool splitsPair(const QString& text, qsizetype at) {
  return at > 0 && at < text.size() && highSurrogate(text[at - 1]) && lowSurrogate(text[at]);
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

void VisualHtmlController::takeSource(QString next) {
  if (atoms.checkpoints.empty()) {
    html = std::move(next);
    VisualLayout fresh = parser.parse(html);
    change = VisualLayout::changeBetween(atoms, fresh);
    atoms = std::move(fresh);
    return;
  }
  const qsizetype head = editor_text::commonPrefix(html, next);
  const qsizetype tail = editor_text::commonSuffix(QStringView(html).mid(head), QStringView(next).mid(head));
  const qsizetype oldTo = html.size() - tail, newTo = next.size() - tail;
  html = std::move(next);
  if (head == oldTo && head == newTo) {
    change = {};
    return;
  }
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

void VisualHtmlController::setValue(const Value& next) {
  const QString& old = atoms.visible;
  if (inLoad || next.text == old) {
    shown = next;
    return;
  }
  const QString& now = next.text;

  // The changed stretch: [s, oe) of the old text became [s, ne) of the new one.
  qsizetype s = editor_text::commonPrefix(old, now);
  const qsizetype common = editor_text::commonSuffix(QStringView(old).mid(s), QStringView(now).mid(s));
  qsizetype oe = old.size() - common, ne = now.size() - common;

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
  if (s < removedEnd) result = html_cleanup::removeEmptyEditingMarkup(result);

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
    quick = plainInsertion ? atoms.insertIntoRun(html, run, at, inserted)
                           : atoms.removeFromRun(html, run, at, removed);
    if (quick)
      change = {v, v + removed, v + inserted.size()};
    else
      result = std::exchange(html, std::move(previous));
  }
  if (!quick) takeSource(std::move(result));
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
