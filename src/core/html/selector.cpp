/*
 * Turns selector text into a list of alternatives and tests DOM nodes against it. A compile looks
 * the text up in a shared cache and on a miss runs a recursive-descent parser, which moves one
 * cursor over the text and throws FormatError at the first form it does not take. The result is a
 * group of chains: compounds joined by combinators, where a compound is a list of simple tests
 * that must all hold. Matching starts at the last compound, on the element asked about, and climbs
 * through its parents for the rest. The searches walk the tree and put that same test to the
 * elements they meet.
 */
#include "core/html/selector.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include "base/failure.h"
#include "core/html/dom.h"

namespace html {

enum class AttrOp { Exists, Equals, Includes, Prefix, Suffix, Substring, DashMatch };
enum class Combinator { Descendant, Child };

struct Selector::Simple {
  enum Kind { Type, Universal, Id, Class, Attr, Not } kind = Universal;
  QString name;  // type (lower-case), id, class or attribute name
  AttrOp op = AttrOp::Exists;
  QString value;
  // Holds one compound's tests, so :not(a.b) rejects an element only when it is an `a` and also
  // has class b.
  std::vector<Simple> negated;  // :not(), all of them together
};

struct Selector::Compound {
  std::vector<Simple> simples;
};

// There is one combinator fewer than parts, and at least one part; matching relies on both when it
// starts at the last index.
struct Selector::Complex {
  std::vector<Compound> parts;
  std::vector<Combinator> combinators;  // combinators[i] joins parts[i] and parts[i + 1]
};

// Defined here because the header only declares Complex, and the vector of them needs the full
// type to be built and destroyed.
Selector::Selector() = default;
Selector::~Selector() = default;

namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Works on UTF-16 units: both halves of a surrogate pair are above 0x80, so names outside the
// basic plane pass unit by unit.
bool isNameStart(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80;
}

bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-'; }

// Compares whole whitespace-separated words: "red" is found in "big red" but not in "bigred". An
// empty word, or one with whitespace in it, can equal no item and is refused at once.
bool containsWord(QStringView list, QStringView word) {
  if (word.isEmpty()) return false;
  for (QChar c : word)
    if (isSpace(c)) return false;
  qsizetype i = 0;
  const qsizetype n = list.size();
  while (i < n) {
    while (i < n && isSpace(list[i])) ++i;
    const qsizetype start = i;
    while (i < n && !isSpace(list[i])) ++i;
    if (i > start && list.mid(start, i - start) == word) return true;
  }
  return false;
}

}  // namespace

class SelectorParser {
 public:
  explicit SelectorParser(QStringView text) : s(text) {}

  std::shared_ptr<Selector> parse() {
    // The constructor is private and open to this class as a friend, so make_shared could not call
    // it.
    auto out = std::shared_ptr<Selector>(new Selector());
    skipSpace();
    for (;;) {
      // A group member must not be empty: for "a," the cursor is at the end here, and compound()
      // fails for want of a simple selector. Empty text ends the same way.
      out->group.push_back(complex());
      skipSpace();
      if (atEnd()) break;
      if (peek() != u',') fail();
      ++i;
      skipSpace();
    }
    return out;
  }

 private:
  [[noreturn]] void fail() const { throw FormatError(QStringLiteral("无效的选择器：%1").arg(s.toString())); }
  bool atEnd() const { return i >= s.size(); }
  // At the end this gives U+0000, which equals none of the characters tested for, so callers can
  // compare without checking the end first.
  QChar peek() const { return atEnd() ? QChar() : s[i]; }
  bool skipSpace() {
    const qsizetype start = i;
    while (!atEnd() && isSpace(s[i])) ++i;
    return i > start;
  }

  // Whitespace is ambiguous until the next character is seen: in "a > b" it only surrounds the
  // combinator, in "a b" it is the combinator, and before a comma or the end it means nothing.
  Selector::Complex complex() {
    Selector::Complex out;
    out.parts.push_back(compound());
    for (;;) {
      const bool spaced = skipSpace();
      if (atEnd() || peek() == u',') break;
      if (peek() == u'>') {
        ++i;
        skipSpace();
        out.combinators.push_back(Combinator::Child);
      } else if (spaced && peek() != u'+' && peek() != u'~') {
        out.combinators.push_back(Combinator::Descendant);
      } else {
        fail();
      }
      out.parts.push_back(compound());
    }
    return out;
  }

  // A type or `*` can only come first; the loop then takes #, ., [ and : parts in any order until
  // another character, which is left for the caller. With `inNot` a colon fails, so :not() cannot
  // be nested.
  Selector::Compound compound(bool inNot = false) {
    Selector::Compound out;
    if (peek() == u'*') {
      ++i;
      out.simples.push_back({Selector::Simple::Universal, {}, AttrOp::Exists, {}, {}});
    } else if (startsName()) {
      out.simples.push_back({Selector::Simple::Type, name().toLower(), AttrOp::Exists, {}, {}});
    }
    for (;;) {
      const QChar c = peek();
      if (c == u'#') {
        ++i;
        if (!startsName()) fail();
        out.simples.push_back({Selector::Simple::Id, name(), AttrOp::Exists, {}, {}});
      } else if (c == u'.') {
        ++i;
        if (!startsName()) fail();
        out.simples.push_back({Selector::Simple::Class, name(), AttrOp::Exists, {}, {}});
      } else if (c == u'[') {
        ++i;
        out.simples.push_back(attribute());
      } else if (c == u':') {
        ++i;
        // The order of the tests matters: name() moves the cursor past the word, and only then can
        // peek() see the parenthesis. A second colon, as in ::before, already fails at
        // startsName().
        if (inNot || !startsName() || name().toLower() != u"not" || peek() != u'(') fail();
        ++i;
        skipSpace();
        Selector::Simple negation{Selector::Simple::Not, {}, AttrOp::Exists, {}, {}};
        negation.negated = compound(true).simples;
        skipSpace();
        if (peek() != u')') fail();
        ++i;
        out.simples.push_back(std::move(negation));
      } else {
        break;
      }
    }
    if (out.simples.empty()) fail();
    return out;
  }

  // Entered just after the opening bracket and left just after the closing one. The attribute name
  // is lower-cased, while the value keeps its case.
  Selector::Simple attribute() {
    skipSpace();
    if (!startsName()) fail();
    Selector::Simple out{Selector::Simple::Attr, name().toLower(), AttrOp::Exists, {}, {}};
    skipSpace();
    const QChar c = peek();
    if (c == u']') {
      ++i;
      return out;
    }
    if (c == u'=') {
      out.op = AttrOp::Equals;
      ++i;
    } else {
      switch (c.unicode()) {
        case u'~':
          out.op = AttrOp::Includes;
          break;
        case u'^':
          out.op = AttrOp::Prefix;
          break;
        case u'$':
          out.op = AttrOp::Suffix;
          break;
        case u'*':
          out.op = AttrOp::Substring;
          break;
        case u'|':
          out.op = AttrOp::DashMatch;
          break;
        default:
          fail();
      }
      // These operators have two characters; the first chose `op`, and the equals sign must follow
      // directly.
      ++i;
      if (peek() != u'=') fail();
      ++i;
    }
    skipSpace();
    // A bare value is read as a name that may begin with a digit, so [a=15] works, but [a=1.5]
    // stops at the dot and fails on the missing bracket.
    if (peek() == u'"' || peek() == u'\'')
      out.value = quoted();
    else if (startsName() || (peek() >= u'0' && peek() <= u'9'))
      out.value = name(true);
    else
      fail();
    skipSpace();
    if (peek() != u']') fail();
    ++i;
    return out;
  }

  // Looks ahead without moving. A hyphen is judged by what follows it: -a and --x start a name, -1
  // does not. A backslash counts only if a character comes after it.
  bool startsName() const {
    if (atEnd()) return false;
    QChar c = s[i];
    if (c == u'\\') return i + 1 < s.size();
    if (c == u'-' && i + 1 < s.size()) c = s[i + 1];
    return isNameStart(c) || c == u'-' || c == u'\\';
  }

  // An identifier with CSS escapes; `loose` also lets it begin with a digit (bare values).
  QString name(bool loose = false) {
    QString out;
    while (!atEnd()) {
      const QChar c = s[i];
      if (c == u'\\') {
        out += escape();
      } else if (isNameChar(c) || (loose && c.isDigit())) {
        out += c;
        ++i;
      } else {
        break;
      }
    }
    if (out.isEmpty()) fail();
    return out;
  }

  // Reads up to six hex digits as a code point, or takes any other character except a newline
  // literally. In "\31 23" the digits give 0x31, which is "1", the space is swallowed, and name()
  // goes on with 23 to make "123".
  QString escape() {
    ++i;  // the backslash
    if (atEnd()) fail();
    const qsizetype start = i;
    while (
        i < s.size() && i - start < 6 &&
        ((s[i] >= u'0' && s[i] <= u'9') || (s[i] >= u'a' && s[i] <= u'f') || (s[i] >= u'A' && s[i] <= u'F')))
      ++i;
    if (i == start) {
      const QChar c = s[i++];
      if (c == u'\n') fail();
      return QString(c);
    }
    bool ok = false;
    uint code = s.mid(start, i - start).toString().toUInt(&ok, 16);
    // Zero, surrogates and values beyond Unicode become the replacement character instead of
    // failing the selector.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    // One whitespace character ends the digits and belongs to the escape; left in place, it would
    // be read as a descendant combinator.
    if (!atEnd() && isSpace(s[i])) ++i;
    const char32_t one = char32_t(code);
    return QString::fromUcs4(&one, 1);
  }

  QString quoted() {
    const QChar quote = s[i++];
    QString out;
    while (!atEnd() && s[i] != quote) {
      if (s[i] == u'\\') {
        // This has to be tested before escape(), which rejects a backslash followed by a newline.
        if (i + 1 < s.size() && s[i + 1] == u'\n') {  // a line continuation
          i += 2;
          continue;
        }
        out += escape();
      } else if (s[i] == u'\n') {
        fail();
      } else {
        out += s[i++];
      }
    }
    if (atEnd()) fail();
    ++i;
    return out;
  }

  QStringView s;
  qsizetype i = 0;
};

namespace {

bool matchSimple(const Selector::Simple& simple, const Node& el);

// True for an empty list, which the parser rules out by refusing empty compounds.
bool matchAll(const std::vector<Selector::Simple>& simples, const Node& el) {
  for (const auto& simple : simples)
    if (!matchSimple(simple, el)) return false;
  return true;
}

bool matchSimple(const Selector::Simple& simple, const Node& el) {
  switch (simple.kind) {
    case Selector::Simple::Universal:
      return true;
    case Selector::Simple::Type:
      return el.tag().compare(simple.name, Qt::CaseInsensitive) == 0;
    case Selector::Simple::Id:
      return el.hasAttribute(u"id") && el.attribute(u"id") == simple.name;
    case Selector::Simple::Class:
      return el.hasClass(simple.name);
    case Selector::Simple::Not:
      return !matchAll(simple.negated, el);
    case Selector::Simple::Attr:
      break;
  }
  // An absent attribute fails before the operators are looked at, so [title=""] needs the
  // attribute to be there.
  if (!el.hasAttribute(simple.name)) return false;
  const QString value = el.attribute(simple.name);
  const QString& want = simple.value;
  switch (simple.op) {
    case AttrOp::Exists:
      return true;
    case AttrOp::Equals:
      return value == want;
    case AttrOp::Includes:
      return containsWord(value, want);
    case AttrOp::Prefix:
      // An empty string is a prefix, suffix and substring of every string; the emptiness checks
      // make such selectors match nothing.
      return !want.isEmpty() && value.startsWith(want);
    case AttrOp::Suffix:
      return !want.isEmpty() && value.endsWith(want);
    case AttrOp::Substring:
      return !want.isEmpty() && value.contains(want);
    case AttrOp::DashMatch:
      // For "en" this accepts "en" and "en-US" but not "english".
      return value == want || value.startsWith(want + u'-');
  }
  return false;
}

// Right to left; recursion is bounded by the number of compounds in the selector.
bool matchFrom(const Selector::Complex& complex, size_t index, const Node& el) {
  if (!matchAll(complex.parts[index].simples, el)) return false;
  if (index == 0) return true;
  const Combinator combinator = complex.combinators[index - 1];
  if (combinator == Combinator::Child) {
    const Node* up = el.parent();
    return up && up->isElement() && matchFrom(complex, index - 1, *up);
  }
  // The nearest match is not enough. For "a > b c" the closest b above c may have another parent
  // while a b further up is a child of an a, so each ancestor is tried with the rest of the chain.
  for (const Node* up = el.parent(); up && up->isElement(); up = up->parent())
    if (matchFrom(complex, index - 1, *up)) return true;
  return false;
}

// Pre-order walk of the descendants of `scope`; `visit` returns false to stop.
template <typename Visit>
void walkDescendants(const Node& scope, Visit visit) {
  // An explicit stack keeps deep trees off the call stack. Children are pushed last to first, so
  // the first is popped first and document order holds.
  std::vector<const Node*> pending;
  const auto& top = scope.children();
  for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (!node->isElement()) continue;
    if (!visit(*node)) return;
    const auto& kids = node->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(it->get());
  }
}

constexpr int kCacheCap = 512;

}  // namespace

// The lock is not held while parsing, so two threads may compile the same text; the later insert
// replaces the entry, and both results stay usable. A text that fails throws before the insert and
// is parsed again next time.
std::shared_ptr<const Selector> Selector::compile(QStringView text) {
  static QMutex mutex;
  static QHash<QString, std::shared_ptr<const Selector>> cache;
  const QString key = text.toString();
  {
    QMutexLocker lock(&mutex);
    if (auto hit = cache.constFind(key); hit != cache.constEnd()) return *hit;
  }
  std::shared_ptr<const Selector> compiled = SelectorParser(text).parse();
  QMutexLocker lock(&mutex);
  if (cache.size() >= kCacheCap) cache.clear();  // selectors are few and fixed in practice
  cache.insert(key, compiled);
  return compiled;
}

// Ancestors are followed without regard to any search scope: first() and all() may return a
// descendant whose "div" in "div p" lies above the scope.
bool Selector::matches(const Node& element) const {
  if (!element.isElement()) return false;
  for (const auto& complex : group)
    if (matchFrom(complex, complex.parts.size() - 1, element)) return true;
  return false;
}

Node* Selector::first(const Node& scope) const {
  const Node* found = nullptr;
  walkDescendants(scope, [&](const Node& el) {
    if (!matches(el)) return true;
    found = &el;
    return false;
  });
  return const_cast<Node*>(found);
}

std::vector<Node*> Selector::all(const Node& scope) const {
  std::vector<Node*> out;
  walkDescendants(scope, [&](const Node& el) {
    if (matches(el)) out.push_back(const_cast<Node*>(&el));
    return true;
  });
  return out;
}

// Climbs until a match or the first parent that is not an element.
Node* Selector::closest(const Node& element) const {
  for (const Node* node = &element; node && node->isElement(); node = node->parent())
    if (matches(*node)) return const_cast<Node*>(node);
  return nullptr;
}

}  // namespace html
