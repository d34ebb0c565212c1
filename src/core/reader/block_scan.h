#pragma once
// Blocks of a post body ("<pre …>…</pre>", "<!--…-->", "[iframe]…[/iframe]") found left to right
// in linear time.
//
// A block pattern is written as its opening, then (*COMMIT), then the rest up to the first
// closing: `<pre\b(*COMMIT)[^>]*>[\s\S]*?</pre\s*>`. Without the commit, every opening that has no
// closing after it scans to the end of the body, once per opening (a body of unclosed "<pre"
// takes minutes). With it, the first such opening ends the search: no later opening can have a
// closing after it either, so the matches are the same. A scan of several block patterns finds
// what their alternation would (their openings differ, so at most one matches at a place).
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

#include "base/regex.h"

class BlockScan {
 public:
  explicit BlockScan(std::vector<Regex> patterns);

  // The matches of the alternation of the patterns, left to right, not overlapping.
  QList<RegexMatch> matchAll(QStringView subject) const;
  QString replace(QStringView subject, const std::function<QString(const RegexMatch&)>& replacer) const;

 private:
  std::vector<Regex> patterns;
};

namespace block_scan {
// `subject` with each of `matches` (left to right, not overlapping) replaced.
QString replaced(QStringView subject, const QList<RegexMatch>& matches,
                 const std::function<QString(const RegexMatch&)>& replacer);
}  // namespace block_scan
