#include "core/editor/find_replace.h"

#include <vector>

#include "base/failure.h"
#include "core/editor/visual_html_controller.h"
#include "core/reader/html_cleanup.h"

namespace find_replace {

QList<qsizetype> occurrences(const QString& text, const QString& needle) {
  QList<qsizetype> found;
  if (needle.isEmpty()) return found;
  for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
    found.append(at);
  return found;
}

std::optional<qsizetype> nextOccurrence(const QString& text, const QString& needle, qsizetype from) {
  if (needle.isEmpty()) return std::nullopt;
  qsizetype at = text.indexOf(needle, std::clamp<qsizetype>(from, 0, text.size()));
  if (at < 0) at = text.indexOf(needle);
  if (at < 0) return std::nullopt;
  return at;
}

void checkReplacedLength(qsizetype length, qsizetype count, qsizetype needle, qsizetype replacement) {
  if (length + count * (replacement - needle) > VisualHtmlController::kMaxSource)
    throw FormatError(QStringLiteral("替换结果超过100万字符，请缩小范围"));
}

Replaced replaceVisibleByEdits(const QString& source, const QString& needle, const QString& replacement) {
  VisualHtmlController controller;
  controller.load(source);
  const QList<qsizetype> starts = occurrences(controller.value().text, needle);
  for (qsizetype i = starts.size(); i-- > 0;) {
    const qsizetype p = starts[i];
    const QString& text = controller.value().text;
    VisualHtmlController::Value next;
    next.text = text.left(p) + replacement + text.mid(p + needle.size());
    next.base = next.extent = p + replacement.size();
    controller.setValue(next);
  }
  return {controller.source(), starts.size()};
}

namespace {

bool splitsPair(const QString& text, qsizetype at) {
  return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// Strictly inside an atom of more than one unit (a decoded character reference).
bool insideAtom(const VisualLayout& layout, qsizetype v) {
  const std::size_t index = layout.runEndingAtOrAfter(v + 1);
  if (index >= layout.runs.size()) return false;
  const VisualRun& run = layout.runs[index];
  return !run.characters() && run.vstart < v && v < run.vend();
}

// Typed text that comes back as the same visible text once written into the source.
bool writtenAsTyped(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == kObjectCharacter || c == u'\r') return false;
    if (c.isHighSurrogate() && !(i + 1 < text.size() && text[i + 1].isLowSurrogate())) return false;
    if (c.isLowSurrogate() && !(i > 0 && text[i - 1].isHighSurrogate())) return false;
  }
  return true;
}

struct Edit {
  qsizetype at = 0;  // where the new source goes
  QString inserted;
  std::vector<std::pair<qsizetype, qsizetype>> removed;  // source ranges, in order
};

// The edit that typing `replacement` over the occurrence at visible offset p writes, computed as
// the controller computes it (the changed stretch between the common prefix and suffix, widened
// to whole atoms and whole characters). None when the edit reaches outside the occurrence, only
// inserts, or touches an atom without source: there the neighbours' atoms decide, and only the
// edit-by-edit path knows them.
std::optional<Edit> editAt(const VisualLayout& layout, qsizetype p, const QString& needle,
                           const QString& replacement) {
  const QString& visible = layout.visible;
  const qsizetype n = needle.size(), r = replacement.size();
  if (insideAtom(layout, p) || insideAtom(layout, p + n) || splitsPair(visible, p) ||
      splitsPair(visible, p + n))
    return std::nullopt;
  qsizetype prefix = 0;
  while (prefix < n && prefix < r && needle[prefix] == replacement[prefix]) ++prefix;
  // One text a prefix of the other: the common prefix runs on into what follows the occurrence.
  if (prefix == std::min(n, r)) return std::nullopt;
  qsizetype suffix = 0;
  while (suffix < n - prefix && suffix < r - prefix && needle[n - 1 - suffix] == replacement[r - 1 - suffix])
    ++suffix;
  qsizetype s = p + prefix, oe = p + n - suffix, ne = p + r - suffix;
  if (s == oe) return std::nullopt;
  {
    const std::size_t first = layout.runEndingAtOrAfter(s + 1);
    if (first < layout.runs.size()) {
      const VisualRun& run = layout.runs[first];
      if (!run.characters() && run.vstart < s && s < run.vend()) s = run.vstart;
    }
    const std::size_t last = layout.runEndingAtOrAfter(oe + 1);
    if (last < layout.runs.size()) {
      const VisualRun& run = layout.runs[last];
      if (!run.characters() && run.vstart < oe && oe < run.vend()) {
        ne += run.vend() - oe;
        oe = run.vend();
      }
    }
  }
  if (splitsPair(visible, s)) --s;
  const qsizetype x = splitsPair(visible, oe) ? 1 : 0;
  const qsizetype removedEnd = oe + x;
  Edit edit;
  // The new visible text from s to ne + x lies inside the replacement.
  edit.inserted = VisualHtmlController::typedSource(replacement.mid(s - p, ne + x - s));
  for (std::size_t i = layout.runEndingAtOrAfter(s + 1); i < layout.runs.size(); ++i) {
    const VisualRun& run = layout.runs[i];
    if (run.vstart >= removedEnd) break;
    if (run.vend() <= s) continue;
    if (run.sourceLength == 0) return std::nullopt;
    if (run.characters()) {
      const qsizetype from = std::max(s, run.vstart) - run.vstart;
      const qsizetype to = std::min(removedEnd, run.vend()) - run.vstart;
      edit.removed.emplace_back(run.start + from, run.start + to);
    } else {
      edit.removed.emplace_back(run.start, run.end());
    }
  }
  if (edit.removed.empty()) return std::nullopt;
  edit.at = edit.removed.front().first;
  return edit;
}

}  // namespace

Replaced replaceVisible(const QString& source, const QString& needle, const QString& replacement) {
  VisualHtmlController controller;
  controller.load(source);
  const VisualLayout& layout = controller.layout();
  const QList<qsizetype> starts = occurrences(layout.visible, needle);
  if (starts.isEmpty() || needle == replacement) return {source, starts.size()};
  // Typed text that the controller does not write back as it stands (object characters, carriage
  // returns, lone surrogates) changes the visible text under the next edit.
  if (!writtenAsTyped(replacement)) return replaceVisibleByEdits(source, needle, replacement);
  std::vector<Edit> edits;
  edits.reserve(std::size_t(starts.size()));
  for (const qsizetype p : starts) {
    auto edit = editAt(layout, p, needle, replacement);
    if (!edit) return replaceVisibleByEdits(source, needle, replacement);
    edits.push_back(std::move(*edit));
  }
  QString out;
  qsizetype growth = 0;
  for (const Edit& edit : edits) {
    growth += edit.inserted.size();
    for (const auto& [from, to] : edit.removed) growth -= to - from;
  }
  out.reserve(source.size() + std::max<qsizetype>(growth, 0));
  const QStringView whole(source);
  qsizetype cursor = 0;
  for (const Edit& edit : edits) {
    out.append(whole.mid(cursor, edit.at - cursor));
    out.append(edit.inserted);
    cursor = edit.at;
    for (const auto& [from, to] : edit.removed) {
      out.append(whole.mid(cursor, from - cursor));
      cursor = to;
    }
  }
  out.append(whole.mid(cursor));
  // Every edit removed visible text: markup the removals left empty goes, as after each of them.
  return {html_cleanup::removeEmptyEditingMarkup(out), starts.size()};
}

}  // namespace find_replace
