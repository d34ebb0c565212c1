#include "base/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QSet>
#include <array>

#include "base/failure.h"

namespace {

// ECMAScript's white space and line terminators, as the body of a character class, and its
// complement (surrogates excluded: they are never a character in UTF mode).
const QString whiteSpace = QStringLiteral(
    "\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}"
    "\\x{3000}\\x{feff}");
const QString notWhiteSpace = QStringLiteral(
    "\\x{0}-\\x{8}\\x{e}-\\x{1f}\\x{21}-\\x{9f}\\x{a1}-\\x{167f}\\x{1681}-\\x{1fff}\\x{200b}-\\x{2027}"
    "\\x{202a}-\\x{202e}\\x{2030}-\\x{205e}\\x{2060}-\\x{2fff}\\x{3001}-\\x{d7ff}\\x{e000}-\\x{fefe}"
    "\\x{ff00}-\\x{10ffff}");
const QString lineTerminators = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");

[[noreturn]] void invalid(const QString& pattern, const QString& why) {
  throw FormatError(QStringLiteral("正则表达式无效：/%1/ %2").arg(pattern, why));
}

bool isHex(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString codePoint(char32_t value) { return QStringLiteral("\\x{%1}").arg(uint(value), 0, 16); }

// Caseless matching without the u flag compares the upper-case forms of single UTF-16 units and
// never lets a non-ASCII character match an ASCII one, where PCRE folds by Unicode's case-folding
// sets. These characters are in a set of PCRE's but match only themselves in ECMAScript: long s
// (folds to s), the Kelvin and Ångström signs (k, å), the ohm sign (ω), capital sharp s (ß) and
// capital theta symbol (θ).
const QString loneFolds = QStringLiteral("\\x{17f}\\x{212a}\\x{212b}\\x{2126}\\x{1e9e}\\x{3f4}");

// The one of those in the folding set of `c`, or 0.
char32_t loneFoldOf(char32_t c) {
  switch (c) {
    case u's':
    case u'S':
      return 0x17F;
    case u'k':
    case u'K':
      return 0x212A;
    case 0xE5:
    case 0xC5:
      return 0x212B;
    case 0x3C9:
    case 0x3A9:
      return 0x2126;
    case 0xDF:
      return 0x1E9E;
    case 0x3B8:
    case 0x398:
    case 0x3D1:
      return 0x3F4;
    default:
      return 0;
  }
}

bool isLoneFold(char32_t c) {
  return c == 0x17F || c == 0x212A || c == 0x212B || c == 0x2126 || c == 0x1E9E || c == 0x3F4;
}

// Those characters and the ones PCRE folds them with.
const std::array<char32_t, 18>& foldCharacters() {
  static const std::array<char32_t, 18> all{u's',  u'S',  u'k',   u'K', 0x17F,  0x212A, 0xE5,  0xC5,  0x212B,
                                            0x3C9, 0x3A9, 0x2126, 0xDF, 0x1E9E, 0x3B8,  0x398, 0x3D1, 0x3F4};
  return all;
}

// Whether the class escape \<letter> (ECMAScript's, ASCII \d and \w) holds `c`.
bool classEscapeHolds(QChar letter, char32_t c) {
  const bool ascii = c < 128;
  switch (letter.unicode()) {
    case 'd':
    case 's':
      return false;  // no digit or space among them
    case 'D':
    case 'S':
      return true;
    case 'w':
      return ascii;  // s, S, k and K
    case 'W':
      return !ascii;
    default:
      return false;
  }
}

// Rewrites an ECMAScript pattern into PCRE2 syntax with the same meaning.
class Translator {
 public:
  Translator(const QString& pattern, bool multiline, bool dotAll, bool unicode, bool caseless = false)
      : p(pattern),
        multiline(multiline),
        dotAll(dotAll),
        unicode(unicode),
        restrictFolds(caseless && !unicode) {
    groups = countGroups();
  }

  QString run() {
    QString out;
    while (i < p.size()) {
      const QChar c = p[i];
      if (c == u'\\') {
        const qsizetype at = i;
        const Piece piece = escape(false);
        out += restrictFolds ? literal(piece.text, escapedValue(at)) : piece.text;
      } else if (c == u'[') {
        const QString cls = characterClass();
        // A lone-folding character matches the class only as itself: caselessly for the others,
        // case-sensitively for those. Only a class that holds some but not all of the characters
        // concerned can tell the two apart ([^>] and [\s\S] stay as they are).
        const bool differs =
            !foldsInClass.isEmpty() && foldsInClass.size() < qsizetype(foldCharacters().size());
        // (The tests of which character it is are case-sensitive: caselessly [ſ] would take s too.)
        out += restrictFolds && differs ? QStringLiteral("(?:(?-i:(?![") + loneFolds + QStringLiteral("]))") +
                                              cls + QStringLiteral("|(?-i:(?=[") + loneFolds +
                                              QStringLiteral("])") + cls + QStringLiteral("))")
                                        : cls;
      } else if (c == u'.') {
        ++i;
        out += dotAll ? QStringLiteral(".") : QStringLiteral("[^") + lineTerminators + u']';
      } else if (c == u'^') {
        ++i;
        out += multiline ? QStringLiteral("(?<![^") + lineTerminators + QStringLiteral("])")
                         : QStringLiteral("^");
      } else if (c == u'$') {
        ++i;
        out += multiline ? QStringLiteral("(?![^") + lineTerminators + QStringLiteral("])")
                         : QStringLiteral("\\z");
      } else if (c == u'(' && p.mid(i, 3) == u"(?<" && i + 3 < p.size() && p[i + 3] != u'=' &&
                 p[i + 3] != u'!') {
        // A group's name is not text to match.
        const qsizetype close = p.indexOf(u'>', i);
        const qsizetype end = close < 0 ? p.size() : close + 1;
        out += p.mid(i, end - i);
        i = end;
      } else {
        out += restrictFolds ? literal(QString(c), c.unicode()) : QString(c);
        ++i;
      }
    }
    return out;
  }

 private:
  struct Piece {
    QString text;
    bool classEscape = false;  // \d, \s, \w and their negations: no range may end at them
  };

  // A literal character `text` of value `value` (0 when it is not one) as caseless ECMAScript
  // matches it.
  static QString literal(const QString& text, char32_t value) {
    if (value == 0) return text;
    if (isLoneFold(value)) return QStringLiteral("(?-i:") + text + u')';
    if (const char32_t lone = loneFoldOf(value))
      return QStringLiteral("(?:(?-i:(?!") + codePoint(lone) + QStringLiteral("))") + text + u')';
    return text;
  }

  // The character an escape at `at` stands for, when it is one of the characters whose folding
  // differs (\x, \u, octal, or an identity escape of a letter); 0 otherwise.
  char32_t escapedValue(qsizetype at) const {
    if (at + 1 >= p.size()) return 0;
    const QChar c = p[at + 1];
    if (c == u'x' && at + 4 <= p.size() && isHex(p[at + 2]) && isHex(p[at + 3]))
      return char32_t(p.mid(at + 2, 2).toUInt(nullptr, 16));
    if (c == u'u') {
      if (const auto unit = fourHex(at)) return *unit;
      return 0;
    }
    if (c == u'S' || c == u's' || c == u'k') return 0;  // \s, \S and \k<name>
    return (loneFoldOf(c.unicode()) || isLoneFold(c.unicode())) ? c.unicode() : 0;
  }

  int countGroups() const {
    int count = 0;
    bool inClass = false;
    for (qsizetype k = 0; k < p.size(); ++k) {
      const QChar c = p[k];
      if (c == u'\\') {
        ++k;
      } else if (inClass) {
        if (c == u']') inClass = false;
      } else if (c == u'[') {
        inClass = true;
      } else if (c == u'(') {
        if (k + 1 < p.size() && p[k + 1] == u'?') {
          if (k + 3 < p.size() && p[k + 2] == u'<' && p[k + 3] != u'=' && p[k + 3] != u'!') ++count;
        } else {
          ++count;
        }
      }
    }
    return count;
  }

  // Reads \uXXXX at `at`; returns the value or nothing.
  std::optional<char16_t> fourHex(qsizetype at) const {
    if (at + 6 > p.size() || p[at] != u'\\' || p[at + 1] != u'u') return std::nullopt;
    for (int k = 2; k < 6; ++k)
      if (!isHex(p[at + k])) return std::nullopt;
    return char16_t(p.mid(at + 2, 4).toUShort(nullptr, 16));
  }

  // The escape at p[i] (a backslash); moves past it.
  Piece escape(bool inClass) {
    if (i + 1 >= p.size()) invalid(p, QStringLiteral("末尾的 \\"));
    const QChar c = p[i + 1];
    i += 2;
    switch (c.unicode()) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        // Without PCRE2_UCP these are ASCII, as in ECMAScript.
        return {QStringLiteral("\\") + c, true};
      case 's':
        return {inClass ? whiteSpace : QStringLiteral("[") + whiteSpace + u']', true};
      case 'S':
        return {inClass ? notWhiteSpace : QStringLiteral("[^") + whiteSpace + u']', true};
      case 'b':
        return {inClass ? QStringLiteral("\\x{8}") : QStringLiteral("\\b")};
      case 'B':
        return {inClass ? QStringLiteral("B") : QStringLiteral("\\B")};
      case 'f':
      case 'n':
      case 'r':
      case 't':
        return {QStringLiteral("\\") + c};
      case 'v':
        return {QStringLiteral("\\x{b}")};
      case 'c':
        if (i < p.size() && p[i].isLetter() && p[i].unicode() < 128) {
          const QChar letter = p[i++];
          return {codePoint(letter.unicode() % 32)};
        }
        return {QStringLiteral("\\\\c")};
      case 'x':
        if (i + 2 <= p.size() && isHex(p[i]) && isHex(p[i + 1])) {
          const QString hex = p.mid(i, 2);
          i += 2;
          return {QStringLiteral("\\x{") + hex + u'}'};
        }
        return {QStringLiteral("x")};
      case 'u': {
        if (unicode && i < p.size() && p[i] == u'{') {
          const qsizetype close = p.indexOf(u'}', i);
          bool ok = false;
          const uint value = close > i + 1 ? p.mid(i + 1, close - i - 1).toUInt(&ok, 16) : 0;
          if (!ok || value > 0x10FFFF) invalid(p, QStringLiteral("\\u{…} 无效"));
          if (value >= 0xD800 && value <= 0xDFFF) invalid(p, QStringLiteral("不支持单独的代理项"));
          i = close + 1;
          return {codePoint(value)};
        }
        const auto unit = fourHex(i - 2);
        if (!unit) {
          if (unicode) invalid(p, QStringLiteral("\\u 无效"));
          return {QStringLiteral("u")};
        }
        i += 4;
        if (QChar::isHighSurrogate(*unit)) {
          if (const auto low = fourHex(i); low && QChar::isLowSurrogate(*low)) {
            i += 6;
            return {codePoint(QChar::surrogateToUcs4(*unit, *low))};
          }
        }
        if (QChar::isSurrogate(*unit)) invalid(p, QStringLiteral("不支持单独的代理项"));
        return {codePoint(*unit)};
      }
      case 'k':
        if (i < p.size() && p[i] == u'<') {
          const qsizetype close = p.indexOf(u'>', i);
          if (close < 0) invalid(p, QStringLiteral("\\k<…> 无效"));
          const QString name = p.mid(i + 1, close - i - 1);
          i = close + 1;
          return {QStringLiteral("\\k<") + name + u'>'};
        }
        return {QStringLiteral("k")};
      case 'p':
      case 'P':
        if (unicode && i < p.size() && p[i] == u'{') {
          const qsizetype close = p.indexOf(u'}', i);
          if (close < 0) invalid(p, QStringLiteral("\\p{…} 无效"));
          const QString body = p.mid(i, close - i + 1);
          i = close + 1;
          return {QStringLiteral("\\") + c + body};
        }
        return {QString(c)};
      case '0':
        if (i >= p.size() || !p[i].isDigit()) return {QStringLiteral("\\x{0}")};
        return legacyOctal(i - 1);
      default:
        break;
    }
    if (c >= u'1' && c <= u'9' && !inClass) {
      qsizetype end = i;
      while (end < p.size() && p[end] >= u'0' && p[end] <= u'9') ++end;
      const int number = p.mid(i - 1, end - i + 1).toInt();
      if (number <= groups) {
        i = end;
        return {QStringLiteral("(?:\\g{%1})").arg(number)};
      }
    }
    if (c >= u'1' && c <= u'9') return legacyOctal(i - 1);
    // An identity escape: the character itself.
    if (c.unicode() < 128 && !c.isLetterOrNumber()) return {QStringLiteral("\\") + c};
    return {QString(c)};
  }

  // Up to three octal digits starting at `at` (value at most 0377), else the digit itself.
  Piece legacyOctal(qsizetype at) {
    i = at;
    uint value = 0;
    int taken = 0;
    while (i < p.size() && taken < 3 && p[i] >= u'0' && p[i] <= u'7') {
      const uint next = value * 8 + (p[i].unicode() - u'0');
      if (next > 0377) break;
      value = next;
      ++i;
      ++taken;
    }
    if (taken == 0) return {QString(p[i++])};  // \8 and \9 are the digits
    return {codePoint(value)};
  }

  QString characterClass() {
    ++i;  // '['
    bool negated = false;
    if (i < p.size() && p[i] == u'^') {
      negated = true;
      ++i;
    }
    struct Token {
      Piece piece;
      bool dash = false;
      char32_t value = 0;  // the character, when the token is one (0 for a class escape)
      QChar escapeLetter;  // d, D, s, S, w or W for a class escape
    };
    QList<Token> tokens;
    for (;;) {
      if (i >= p.size()) invalid(p, QStringLiteral("缺少 ]"));
      const QChar c = p[i];
      if (c == u']') {
        ++i;
        break;
      }
      if (c == u'\\') {
        const qsizetype at = i;
        Token token{escape(true), false, 0, QChar()};
        if (token.piece.classEscape)
          token.escapeLetter = p[at + 1];
        else
          token.value = escapedValue(at);
        tokens.append(std::move(token));
      } else if (c == u'-') {
        tokens.append(Token{Piece{}, true, 0, QChar()});
        ++i;
      } else if (c == u'[' || c == u'^') {
        tokens.append(Token{Piece{QStringLiteral("\\") + c}, false, c.unicode(), QChar()});
        ++i;
      } else {
        tokens.append(Token{Piece{QString(c)}, false, c.unicode(), QChar()});
        ++i;
      }
    }
    // Which of the characters whose caseless matching differs the class holds as written.
    foldsInClass.clear();
    for (qsizetype k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      if (t.dash) continue;
      const bool rangeStart = k + 2 < tokens.size() && tokens[k + 1].dash && !tokens[k + 2].dash &&
                              !t.piece.classEscape && !tokens[k + 2].piece.classEscape;
      for (char32_t f : foldCharacters()) {
        bool in = false;
        if (rangeStart)
          in = f >= t.value && f <= tokens[k + 2].value;
        else if (t.piece.classEscape)
          in = classEscapeHolds(t.escapeLetter, f);
        else
          in = f == t.value;
        if (in) foldsInClass.insert(f);
      }
      if (rangeStart) k += 2;
    }
    if (tokens.isEmpty()) return negated ? QStringLiteral("(?s:.)") : QStringLiteral("(?!)");
    QString out = negated ? QStringLiteral("[^") : QStringLiteral("[");
    for (qsizetype k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      if (!t.dash) {
        out += t.piece.text;
        continue;
      }
      // A dash is a range only between two single characters.
      const bool range = k > 0 && k + 1 < tokens.size() && !tokens[k - 1].dash && !tokens[k + 1].dash &&
                         !tokens[k - 1].piece.classEscape && !tokens[k + 1].piece.classEscape;
      out += range ? QStringLiteral("-") : QStringLiteral("\\-");
    }
    return out + u']';
  }

  const QString& p;
  bool multiline;
  bool dotAll;
  bool unicode;
  bool restrictFolds;
  QSet<char32_t> foldsInClass;  // of the class characterClass() read last
  int groups = 0;
  qsizetype i = 0;
};

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

PCRE2_SPTR units(QStringView s) {
  static const char16_t empty[1] = {0};
  return reinterpret_cast<PCRE2_SPTR>(s.isEmpty() ? empty : s.utf16());
}

}  // namespace

struct Regex::Compiled {
  QString pattern;
  QString flags;
  bool global = false;
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  QHash<QString, int> names;
};

QString RegexMatch::captured(int index) const {
  return index >= 0 && index < captures.size() ? captures[index].text : QString();
}

QString RegexMatch::captured(const QString& name) const {
  const auto it = names.find(name);
  return it == names.end() ? QString() : captured(*it);
}

Regex::Regex(const QString& pattern, const QString& flags) {
  auto c = std::make_shared<Compiled>();
  c->pattern = pattern;
  c->flags = flags;
  bool caseless = false, multiline = false, dotAll = false, unicode = false;
  for (QChar f : flags) {
    bool* flag = nullptr;
    switch (f.unicode()) {
      case 'i':
        flag = &caseless;
        break;
      case 'm':
        flag = &multiline;
        break;
      case 's':
        flag = &dotAll;
        break;
      case 'u':
        flag = &unicode;
        break;
      case 'g':
        flag = &c->global;
        break;
      default:
        break;
    }
    if (!flag || *flag) throw FormatError(QStringLiteral("正则表达式标志无效：%1").arg(flags));
    *flag = true;
  }
  const QString translated = Translator(pattern, multiline, dotAll, unicode, caseless).run();
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_MATCH_UNSET_BACKREF;
  if (caseless) options |= PCRE2_CASELESS;
  if (dotAll) options |= PCRE2_DOTALL;
  int error = 0;
  PCRE2_SIZE offset = 0;
  c->code.reset(
      pcre2_compile(units(translated), PCRE2_SIZE(translated.size()), options, &error, &offset, nullptr));
  if (!c->code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer / sizeof buffer[0]);
    invalid(pattern, QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer)));
  }
  pcre2_jit_compile(c->code.get(), PCRE2_JIT_COMPLETE);  // an interpreter fallback if JIT is missing

  uint32_t count = 0, entrySize = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(c->code.get(), PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(c->code.get(), PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
  pcre2_pattern_info(c->code.get(), PCRE2_INFO_NAMETABLE, &table);
  for (uint32_t k = 0; k < count; ++k) {
    const PCRE2_SPTR entry = table + k * entrySize;
    c->names.insert(QString::fromUtf16(reinterpret_cast<const char16_t*>(entry + 1)), int(entry[0]));
  }
  compiled = std::move(c);
}

const QString& Regex::pattern() const { return compiled->pattern; }
const QString& Regex::flags() const { return compiled->flags; }
bool Regex::global() const { return compiled->global; }

bool Regex::test(QStringView subject) const { return match(subject).has_value(); }

std::optional<RegexMatch> Regex::match(QStringView subject, qsizetype from) const {
  if (from < 0 || from > subject.size()) return std::nullopt;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  const int rc = pcre2_match(compiled->code.get(), units(subject), PCRE2_SIZE(subject.size()),
                             PCRE2_SIZE(from), 0, data.get(), nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    // Resource limits (catastrophic backtracking) must not pass for "no match".
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(rc, buffer, sizeof buffer / sizeof buffer[0]);
    throw FormatError(
        QStringLiteral("正则表达式匹配失败：/%1/ %2")
            .arg(compiled->pattern, QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer))));
  }
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
  const uint32_t pairs = pcre2_get_ovector_count(data.get());
  uint32_t groups = 0;
  pcre2_pattern_info(compiled->code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  RegexMatch m;
  m.names = compiled->names;
  m.captures.resize(groups + 1);
  for (uint32_t k = 0; k <= groups && k < pairs; ++k) {
    if (vector[2 * k] == PCRE2_UNSET) continue;
    RegexCapture& capture = m.captures[k];
    capture.start = qsizetype(vector[2 * k]);
    capture.length = qsizetype(vector[2 * k + 1] - vector[2 * k]);
    capture.text = subject.mid(capture.start, capture.length).toString();
  }
  return m;
}

QList<RegexMatch> Regex::matchAll(QStringView subject) const {
  QList<RegexMatch> all;
  qsizetype from = 0;
  while (auto m = match(subject, from)) {
    from = m->end();
    if (m->length() == 0) {
      // Step over a whole surrogate pair, never into it.
      const bool pair =
          from + 1 < subject.size() && subject[from].isHighSurrogate() && subject[from + 1].isLowSurrogate();
      from += pair ? 2 : 1;
    }
    all.append(std::move(*m));
    if (from > subject.size()) break;
  }
  return all;
}

namespace {

QString substitute(QStringView subject, const RegexMatch& m, QStringView replacement) {
  QString out;
  const qsizetype groups = m.captures.size() - 1;
  for (qsizetype k = 0; k < replacement.size(); ++k) {
    const QChar c = replacement[k];
    if (c != u'$' || k + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const QChar next = replacement[k + 1];
    if (next == u'$') {
      out += u'$';
      ++k;
    } else if (next == u'&') {
      out += m.text();
      ++k;
    } else if (next == u'`') {
      out += subject.left(m.start());
      ++k;
    } else if (next == u'\'') {
      out += subject.mid(m.end());
      ++k;
    } else if (next.isDigit() && next.unicode() < 128) {
      const int one = next.unicode() - u'0';
      const bool twoDigits =
          k + 2 < replacement.size() && replacement[k + 2] >= u'0' && replacement[k + 2] <= u'9';
      const int two = twoDigits ? one * 10 + (replacement[k + 2].unicode() - u'0') : 0;
      if (twoDigits && two >= 1 && two <= groups) {
        out += m.captured(two);
        k += 2;
      } else if (one >= 1 && one <= groups) {
        out += m.captured(one);
        k += 1;
      } else {
        out += c;
      }
    } else if (next == u'<' && !m.names.isEmpty()) {
      const qsizetype close = replacement.indexOf(u'>', k + 2);
      if (close < 0) {
        out += c;
        continue;
      }
      out += m.captured(replacement.mid(k + 2, close - k - 2).toString());
      k = close;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

QString Regex::replace(QStringView subject, QStringView replacement, bool all) const {
  return replace(
      subject, [&](const RegexMatch& m) { return substitute(subject, m, replacement); }, all);
}

QString Regex::replace(QStringView subject, const std::function<QString(const RegexMatch&)>& replacer,
                       bool all) const {
  QList<RegexMatch> found;
  if (all) {
    found = matchAll(subject);
  } else if (auto m = match(subject)) {
    found.append(std::move(*m));
  }
  QString out;
  qsizetype position = 0;
  for (const RegexMatch& m : found) {
    out += subject.mid(position, m.start() - position);
    out += replacer(m);
    position = m.end();
  }
  out += subject.mid(position);
  return out;
}
