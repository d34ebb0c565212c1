/*
 * Finds the matches of several patterns in one pass by holding the next match of each and
 * repeatedly taking the one that starts first. The position only moves forward, which lets a held
 * match be reused and a pattern without one be dropped. replace() feeds the result to
 * block_scan::replaced, which joins the untouched stretches and the replacements.
 */
#include "core/reader/block_scan.h"

#include <optional>

BlockScan::BlockScan(std::vector<Regex> patterns) : patterns(std::move(patterns)) {}

QList<RegexMatch> BlockScan::matchAll(QStringView subject) const {
  // Each pattern's next match at or after `from`; a pattern that found none is done for good.
  struct Next {
    std::optional<RegexMatch> match;
    bool done = false;
  };
  std::vector<Next> next(patterns.size());
  QList<RegexMatch> out;
  qsizetype from = 0;
  while (from <= subject.size()) {
    int best = -1;
    for (size_t k = 0; k < patterns.size(); ++k) {
      Next& n = next[k];
      if (n.done) continue;
      // A held match is searched for again only if the last match taken ran past its start. With
      // `from` at 20, one starting at 35 is kept and one starting at 12 is looked up anew.
      if (!n.match || n.match->start() < from) {
        n.match = patterns[k].match(subject, from);
        if (!n.match) {
          n.done = true;
          continue;
        }
      }
      // On equal starts the earlier pattern wins, as it would in an alternation.
      if (best < 0 || n.match->start() < next[size_t(best)].match->start()) best = int(k);
    }
    if (best < 0) break;
    RegexMatch found = std::move(*next[size_t(best)].match);
    next[size_t(best)].match.reset();
    // Block patterns never match empty (they hold their opening), so this always moves on.
    from = std::max(found.end(), found.start() + 1);
    out.append(std::move(found));
  }
  return out;
}

QString BlockScan::replace(QStringView subject,
                           const std::function<QString(const RegexMatch&)>& replacer) const {
  return block_scan::replaced(subject, matchAll(subject), replacer);
}

namespace block_scan {

// Relies on the order and separation of the matches: each gap is copied from the end of the
// previous match, so an overlapping or earlier match would give a negative length.
QString replaced(QStringView subject, const QList<RegexMatch>& matches,
                 const std::function<QString(const RegexMatch&)>& replacer) {
  if (matches.isEmpty()) return subject.toString();
  QString out;
  out.reserve(subject.size());
  qsizetype position = 0;
  for (const RegexMatch& m : matches) {
    out += subject.mid(position, m.start() - position);
    out += replacer(m);
    position = m.end();
  }
  out += subject.mid(position);
  return out;
}

}  // namespace block_scan
