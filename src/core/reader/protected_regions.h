#pragma once
// Regions of a text set aside while later steps rewrite the rest, and put back afterwards.
//
// A region stands in the text as a placeholder: the guard (grown by "_" until the input does not
// hold it), the region's index and "_END". Between the guard and the index sits a marker
// character that the input does not hold at all, so no later step can assemble a placeholder by
// removing markup from the input (a "<b></b>" between its letters) or by copying the input around:
// every marker in the rewritten text is one that `protect` wrote. Text that a step decodes from
// entities (attribute values, text content) could still spell the marker; `scrub` takes it out
// of such text before the text is written back.
#include <QString>
#include <QStringList>

class BlockScan;
class Regex;

class ProtectedRegions {
 public:
  // `prefix` is the guard's start, e.g. "LYRANO_PROTECTED_CODE_"; `input` decides its length and
  // the marker.
  ProtectedRegions(const QString& prefix, const QString& input);

  // Every match of `pattern` in `text` replaced by the next placeholder, its text kept.
  QString protect(const QString& text, const Regex& pattern);
  // The same for the blocks `scan` finds.
  QString protect(const QString& text, const BlockScan& scan);
  // Each kept region back in index order, at the first place its placeholder still stands; other
  // copies of a placeholder (made by a later step) are dropped, so every region comes back at most
  // once, where it stood.
  QString restore(const QString& text) const;
  // Decoded text with any placeholder taken out and a stray marker turned into U+FFFD.
  QString scrub(const QString& decoded) const;

  const QString& guard() const { return prefix; }
  QChar marker() const { return mark; }

 private:
  QString placeholder(qsizetype index) const;

  QString prefix;
  QChar mark;
  QStringList kept;
};
