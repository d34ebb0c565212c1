#include "core/reader/protected_regions.h"

#include "base/regex.h"
#include "core/reader/block_scan.h"

namespace {

// A private-use character the input does not hold. An input holding all 6,400 of them is not a
// post body; it falls back to the last one.
QChar absentCharacter(const QString& input) {
  std::vector<bool> seen(0xF8FF - 0xE000 + 1, false);
  for (const QChar c : input) {
    const char16_t u = c.unicode();
    if (u >= 0xE000 && u <= 0xF8FF) seen[u - 0xE000] = true;
  }
  for (size_t k = 0; k < seen.size(); ++k) {
    if (!seen[k]) return QChar(char16_t(0xE000 + k));
  }
  return QChar(char16_t(0xF8FF));
}

}  // namespace

ProtectedRegions::ProtectedRegions(const QString& start, const QString& input)
    : prefix(start), mark(absentCharacter(input)) {
  while (input.contains(prefix)) prefix += u'_';
}

QString ProtectedRegions::placeholder(qsizetype index) const {
  return prefix + mark + QString::number(index) + QStringLiteral("_END");
}

QString ProtectedRegions::protect(const QString& text, const Regex& pattern) {
  return pattern.replace(
      text,
      [this](const RegexMatch& m) {
        kept.append(m.text());
        return placeholder(kept.size() - 1);
      },
      true);
}

QString ProtectedRegions::protect(const QString& text, const BlockScan& scan) {
  return scan.replace(text, [this](const RegexMatch& m) {
    kept.append(m.text());
    return placeholder(kept.size() - 1);
  });
}

QString ProtectedRegions::restore(const QString& text) const {
  if (kept.isEmpty()) return text;
  // One left-to-right walk: the first placeholder of each index takes its region, later copies go.
  QString out;
  out.reserve(text.size());
  std::vector<bool> placed(size_t(kept.size()), false);
  const QString head = prefix + mark;
  qsizetype position = 0;
  while (true) {
    const qsizetype at = text.indexOf(head, position);
    if (at < 0) break;
    qsizetype digits = at + head.size();
    qsizetype end = digits;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128) ++end;
    bool ok = false;
    const qsizetype index = end > digits ? text.mid(digits, end - digits).toLongLong(&ok) : -1;
    if (!ok || index < 0 || index >= kept.size() || !QStringView(text).mid(end).startsWith(u"_END")) {
      // Not one of ours in full; the marker alone cannot be, so it is copied through as it stands.
      out += QStringView(text).mid(position, digits - position);
      position = digits;
      continue;
    }
    out += QStringView(text).mid(position, at - position);
    if (!placed[size_t(index)]) {
      out += kept[index];
      placed[size_t(index)] = true;
    }
    position = end + 4;
  }
  out += QStringView(text).mid(position);
  return out;
}

QString ProtectedRegions::scrub(const QString& decoded) const {
  if (!decoded.contains(mark)) return decoded;
  QString out = decoded;
  const QString head = prefix + mark;
  qsizetype at = 0;
  while ((at = out.indexOf(head, at)) >= 0) {
    qsizetype end = at + head.size();
    while (end < out.size() && out[end].isDigit() && out[end].unicode() < 128) ++end;
    if (QStringView(out).mid(end).startsWith(u"_END")) end += 4;
    out.remove(at, end - at);
  }
  out.replace(mark, QChar(0xFFFD));
  return out;
}
