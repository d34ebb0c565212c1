#pragma once
// Regular expressions with ECMAScript meaning over UTF-16 text, compiled once by PCRE2.
//
// Where PCRE and ECMAScript differ, the ECMAScript meaning wins: \s and \S are ECMAScript's white
// space (the Unicode spaces, U+FEFF, the line terminators; not U+0085), \d, \w and \b are ASCII,
// "." stops at \n, \r, U+2028 and U+2029 unless the s flag is given, "$" is the very end unless
// the m flag is given, and ^/$ with m stop at those four line terminators. A subject holding a
// lone surrogate is still searched (the surrogate itself matches nothing).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>

struct RegexCapture {
  qsizetype start = -1;  // -1 when the group took no part in the match
  qsizetype length = 0;
  QString text;
  bool matched() const { return start >= 0; }
};

struct RegexMatch {
  QList<RegexCapture> captures;  // [0] is the whole match
  QHash<QString, int> names;     // named groups → capture index

  qsizetype start() const { return captures[0].start; }
  qsizetype length() const { return captures[0].length; }
  qsizetype end() const { return captures[0].start + captures[0].length; }
  const QString& text() const { return captures[0].text; }
  // The text of a group, empty when it did not take part or does not exist.
  QString captured(int index) const;
  QString captured(const QString& name) const;
};

class Regex {
 public:
  // Flags are any of "i", "m", "s", "g", "u". An invalid pattern or flag throws FormatError.
  explicit Regex(const QString& pattern, const QString& flags = {});

  const QString& pattern() const;
  const QString& flags() const;
  bool global() const;

  bool test(QStringView subject) const;
  // The first match at or after `from` (a UTF-16 index).
  std::optional<RegexMatch> match(QStringView subject, qsizetype from = 0) const;
  // Every match, left to right; an empty match moves on by one code point.
  QList<RegexMatch> matchAll(QStringView subject) const;

  // ECMAScript replacement: $$, $&, $`, $', $1 to $99 and $<name>. Replaces every match when
  // `all`, else the first one.
  QString replace(QStringView subject, QStringView replacement, bool all) const;
  // As String.prototype.replace: every match with the g flag, else the first.
  QString replace(QStringView subject, QStringView replacement) const {
    return replace(subject, replacement, global());
  }
  QString replace(QStringView subject, const std::function<QString(const RegexMatch&)>& replacer,
                  bool all) const;

 private:
  struct Compiled;
  std::shared_ptr<const Compiled> compiled;
};
