/*
 * Checks how Regex reads patterns, matches and replaces, and how the code point helpers treat
 * surrogates. The larger tables are data-driven: QtTest runs a slot such as firstMatch once for
 * each row that firstMatch_data adds, and the slot fetches the columns by name, so names and types
 * in the two must agree. The slots share nothing but two constant strings, a lone surrogate and an
 * astral character, so none depends on another having run.
 */
#include <QtTest>

#include "base/code_points.h"
#include "base/failure.h"
#include "base/regex.h"

namespace {

const QString lone = QString(QChar(0xD800));
// One code point but two UTF-16 units, D83D DE00, so stepping by units would show up as half a
// match.
const QString grin = QStringLiteral("\U0001F600");

}  // namespace

class RegexTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Where PCRE's own meaning differs from ECMAScript's, the ECMAScript one wins.
  void firstMatch_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");  // the whole match
    // The text may be left out when found is false, because firstMatch compares it only after a
    // match.
    const auto row = [](const char* name, const QString& pattern, const QString& flags,
                        const QString& subject, bool found, const QString& text = {}) {
      QTest::newRow(name) << pattern << flags << subject << found << text;
    };
    // White space is ECMAScript's set.
    const QString spaces =
        QStringLiteral("\t\n\v\f\r \u00a0\u1680\u2000\u2005\u200a\u2028\u2029\u202f\u205f\u3000\ufeff");
    // The anchors make one unrecognised character fail the whole row, so this covers the full set
    // at once.
    row("\\s takes every ECMAScript space", "^\\s+$", "", spaces, true, spaces);
    row("\\s refuses U+0085", "\\s", "", QStringLiteral("\u0085"), false);
    row("\\s refuses U+200B", "\\s", "", QStringLiteral("\u200b"), false);
    row("\\S takes U+0085", "\\S", "", QStringLiteral(" \u0085"), true, QStringLiteral("\u0085"));
    row("\\S refuses U+3000", "\\S", "", QStringLiteral("\u3000"), false);
    row("[\\s] in a class", "[x\\s]+", "", QStringLiteral("a\u3000x\u00a0b"), true,
        QStringLiteral("\u3000x\u00a0"));
    row("[^\\s] in a class", "[^\\s]+", "", QStringLiteral("\u3000ab\ufeff"), true, "ab");
    row("[\\S] in a class", "[\\S]+", "", QStringLiteral("\u2028\u0085\u4e2d\u00a0"), true,
        QStringLiteral("\u0085\u4e2d"));
    // Without the u flag the class must still consume both units, or $ would not be reached.
    row("[\\S] takes astral", "^[\\S]$", "", grin, true, grin);
    // A class escape cannot start a range, so the set is white space, the dash and z. The search
    // skips the a and takes the remaining three characters.
    row("dash after a class escape is literal", "[\\s-z]+", "", "a- z", true, "- z");
    // ASCII digits and word characters, Unicode case folding.
    row("\\d is ASCII", "\\d", "", QStringLiteral("\u0663\uff13"), false);
    row("\\w is ASCII", "\\w+", "", QStringLiteral("caf\u00e9"), true, "caf");
    // The é is not an ASCII word character, so a boundary lies between it and the b. With Unicode
    // word characters there would be none and the row would fail.
    row("\\b is ASCII", "\\bb", "", QStringLiteral("\u00e9b"), true, "b");
    row("i folds beyond ASCII", "\u00e9t\u00e9", "i", QStringLiteral("\u00c9T\u00c9"), true,
        QStringLiteral("\u00c9T\u00c9"));
    // The dot and the anchors.
    row("dot stops at \\n", "a.b", "", "a\nb", false);
    row("dot stops at \\r", "a.b", "", "a\rb", false);
    row("dot stops at U+2028", "a.b", "", QStringLiteral("a\u2028b"), false);
    row("dot stops at U+2029", "a.b", "", QStringLiteral("a\u2029b"), false);
    row("dot takes U+0085 and \\v", "a..b", "", QStringLiteral("a\u0085\vb"), true,
        QStringLiteral("a\u0085\vb"));
    row("dot takes astral whole", "^.$", "", grin, true, grin);
    row("s: dot takes \\n", "a.b", "s", "a\nb", true, "a\nb");
    // PCRE's default $ also matches before a final newline, which ECMAScript's does not.
    row("$ not before a final \\n", "a$", "", "a\n", false);
    row("$ at the very end", "a$", "", "ba", true, "a");
    row("m: $ before \\n", "a$", "m", "a\nb", true, "a");
    row("m: $ before \\r", "a$", "m", "a\rb", true, "a");
    row("m: ^ after \\r", "^b", "m", "a\rb", true, "b");
    row("m: ^ after U+2028", "^b", "m", QStringLiteral("a\u2028b"), true, "b");
    // U+0085 is a line end in some Unicode newline modes but not in ECMAScript, hence no new line
    // here.
    row("m: ^ not after U+0085", "^b", "m", QStringLiteral("a\u0085b"), false);
    row("no m: ^ only at the start", "^b", "", "a\nb", false);
    // Subjects with a lone surrogate are still searched.
    row("lone surrogate before", "b+", "", "a" + lone + "bb", true, "bb");
    row("lone surrogate after", "\\d+", "", "12" + lone, true, "12");
    row("lone surrogate and \\s", "\\s", "", lone + QStringLiteral("\u3000"), true, QStringLiteral("\u3000"));
    // Escapes as ECMAScript reads them.
    row("\\u", "\\u00e9", "", QStringLiteral("\u00e9"), true, QStringLiteral("\u00e9"));
    // The two escapes have to be joined into one code point even without the u flag.
    row("\\u pair", "\\uD83D\\uDE00", "", grin, true, grin);
    row("u: \\u{...}", "\\u{1F600}", "u", grin, true, grin);
    row("\\x", "\\x41", "", "A", true, "A");
    // In PCRE \v is a class of vertical space and would match the newline at 0. The expected text
    // shows that the search went on to index 1.
    row("\\v is U+000B only", "\\v", "", "\n\v", true, "\v");
    // PCRE reads \h as horizontal space, which would match the blank before the h.
    row("\\h is h", "\\h", "", " h", true, "h");
    row("\\cJ", "\\cJ", "", "\n", true, "\n");
    // The NUL is appended as a QChar because a conversion from a C string would stop at it.
    row("\\0", "a\\0", "", QString("a") + QChar(0), true, QString("a") + QChar(0));
    // PCRE takes a ] straight after [ or [^ as a member of the class. Here it closes the class,
    // leaving "anything" in this row and "nothing" in the next.
    row("[^] takes anything", "a[^]b", "", "a\nb", true, "a\nb");
    row("[] takes nothing", "a[]", "", "a", false);
    // The class ends at the first ], so it holds [ : a l p h and a literal ] must follow. The x is
    // not in that set; read as a POSIX class, the pattern would have matched it.
    row("no POSIX classes", "[[:alpha:]]", "", "x]", false);
    row("[ is literal in a class", "[[:]+]", "", "a[::]", true, "[::]");
    // Group 1 has not taken part when \1 is reached. ECMAScript lets the reference match empty,
    // while PCRE by default fails there.
    row("unset back reference is empty", "\\1(a)", "", "a", true, "a");
    // At index 0 the group takes a, but b follows, so the match comes from index 1.
    row("back reference", "(a|b)\\1", "", "abb", true, "bb");
    // Caseless without u compares upper-case units and keeps non-ASCII apart from ASCII: long s
    // and the Kelvin sign match only themselves (PCRE would fold them to s and k).
    const QString longS = QStringLiteral("\u017f"), kelvin = QStringLiteral("\u212a");
    row("i: s is not long s", "^s$", "i", longS, false);
    row("i: S still s", "^s+$", "i", "sS", true, "sS");
    row("i: long s is not s", "^\u017f$", "i", "s", false);
    row("i: long s itself", "^\u017f$", "i", longS, true, longS);
    row("i: k is not the Kelvin sign", "k", "i", kelvin, false);
    row("i: the Kelvin sign is not K", "\u212a", "i", "K", false);
    // The range covers "Ask" without regard to case, but the long s remains before $ and must not
    // be folded into a-z.
    row("i: class of s", "^[a-z]+$", "i", "Ask" + longS, false);
    row("i: class with long s", "^[\u017fa]+$", "i", longS + "aA", true, longS + "aA");
    row("i: negated class", "^[^s]$", "i", longS, true, longS);
    row("i: negated class of S", "^[^s]$", "i", "S", false);
    row("i: escaped s", "\\x73K", "i", "Sk", true, "Sk");
    // The k and s inside the group's name are not pattern letters, so whatever i does to those
    // letters must leave the name alone.
    row("i: named group keeps its name", "(?<ks>k)s", "i", "KS", true, "KS");
    row("iu: long s folds with u", "^s$", "iu", longS, true, longS);
  }
  void firstMatch() {
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    QFETCH(QString, subject);
    QFETCH(bool, found);
    QFETCH(QString, text);
    const Regex regex(pattern, flags);
    const auto m = regex.match(subject);
    // A failed QCOMPARE returns from the slot, so m is dereferenced below only when it holds a
    // match.
    QCOMPARE(m.has_value(), found);
    QCOMPARE(regex.test(subject), found);
    if (found) QCOMPARE(m->text(), text);
  }

  void captures() {
    const Regex regex(QStringLiteral("(?<year>\\d{4})-(?<month>\\d\\d)(x)?"));
    const auto m = regex.match(QStringLiteral("on 2026-12-21"));
    QVERIFY(m);
    QCOMPARE(m->start(), 3);
    QCOMPARE(m->length(), 7);
    QCOMPARE(m->captured(QStringLiteral("year")), QStringLiteral("2026"));
    QCOMPARE(m->captured(2), QStringLiteral("12"));
    // Entry 0 is the whole match and the three groups follow. The optional group keeps its entry
    // although it took no part.
    QCOMPARE(m->captures.size(), 4);
    QVERIFY(!m->captures[3].matched());
    QCOMPARE(m->captures[1].start, 3);
    // From index 1 only three digits stand before the dash, so \d{4} cannot match. An offset past
    // the end, as in the next line, gives no match rather than an error.
    QVERIFY(!regex.match(QStringLiteral("2026-12"), 1));
    QVERIFY(!regex.match(QStringLiteral("2026-12"), 99));
  }

  void matchAll() {
    // Writes each match as "start:text", which makes empty matches and their positions visible.
    const auto texts = [](const QList<RegexMatch>& matches) {
      QStringList out;
      for (const auto& m : matches) out << QString::number(m.start()) + u':' + m.text();
      return out;
    };
    QCOMPARE(texts(Regex("\\d+", "g").matchAll(u"a1b22c333")), QStringList({"1:1", "3:22", "6:333"}));
    // After x ends at 2, an empty match is still accepted at 2 and another at the end, 3.
    QCOMPARE(texts(Regex("x*", "g").matchAll(u"axb")), QStringList({"0:", "1:x", "2:", "3:"}));
    // An empty match steps over a surrogate pair, never into it.
    QCOMPARE(texts(Regex("", "g").matchAll(grin + "a")), QStringList({"0:", "2:", "3:"}));
  }

  void replace_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first only") << "o"
                                << ""
                                << "foo"
                                << "0"
                                << "f0o";
    QTest::newRow("g: all") << "o"
                            << "g"
                            << "foo"
                            << "0"
                            << "f00";
    QTest::newRow("groups") << "(\\w+)@(\\w+)"
                            << ""
                            << "me@host!"
                            << "$2 at $1"
                            << "host at me!";
    // $$ gives one dollar sign and $& the match, so the replacement becomes [$b].
    QTest::newRow("$$ and $&") << "b"
                               << ""
                               << "abc"
                               << "[$$$&]"
                               << "a[$b]c";
    // $` is the text before the match, a, and $' the text after it, c.
    QTest::newRow("before and after") << "b"
                                      << ""
                                      << "abc"
                                      << "<$`|$'>"
                                      << "a<a|c>c";
    QTest::newRow("named") << "(?<k>\\d)"
                           << "g"
                           << "a1b2"
                           << "<$<k>>"
                           << "a<1>b<2>";
    // There is no group 10, so this reads as $1 followed by a literal 0.
    QTest::newRow("$10 with one group") << "(a)"
                                        << ""
                                        << "a"
                                        << "$10"
                                        << "a0";
    QTest::newRow("missing group is literal") << "(a)"
                                              << ""
                                              << "a"
                                              << "$2$"
                                              << "$2$";
    // Group 1 exists but the other branch matched, so it yields nothing, unlike the missing group
    // above, which stays as written.
    QTest::newRow("unset group is empty") << "(a)|(b)"
                                          << ""
                                          << "b"
                                          << "[$1]"
                                          << "[]";
    // The empty matches lie at 0, 1 and 2, so a dash goes before each letter and at the end.
    QTest::newRow("empty matches") << "x*"
                                   << "g"
                                   << "ab"
                                   << "-"
                                   << "-a-b-";
  }
  void replace() {
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    QFETCH(QString, subject);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(Regex(pattern, flags).replace(subject, replacement), expected);
  }

  void replaceWithFunction() {
    const Regex regex(QStringLiteral("\\d+"));
    const auto doubled = [](const RegexMatch& m) { return QString::number(m.text().toInt() * 2); };
    // The last argument chooses between replacing every match and just the first: 20 becomes 40
    // here and stays 20 below.
    QCOMPARE(regex.replace(u"a1b20", doubled, true), QStringLiteral("a2b40"));
    QCOMPARE(regex.replace(u"a1b20", doubled, false), QStringLiteral("a2b20"));
  }

  void invalid_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("flags");
    QTest::newRow("open group") << "("
                                << "";
    QTest::newRow("reversed range") << "[z-a]"
                                    << "";
    QTest::newRow("reversed count") << "a{2,1}"
                                    << "";
    QTest::newRow("trailing backslash") << "a\\"
                                        << "";
    QTest::newRow("open class") << "[a"
                                << "";
    // A lone surrogate is accepted in a subject but not as an escape in a pattern.
    QTest::newRow("lone surrogate escape") << "\\uD800"
                                           << "";
    QTest::newRow("unknown flag") << "a"
                                  << "x";
    QTest::newRow("repeated flag") << "a"
                                   << "gg";
  }
  void invalid() {
    QFETCH(QString, pattern);
    QFETCH(QString, flags);
    // Errors surface in the constructor, before any matching.
    QVERIFY_THROWS_EXCEPTION(FormatError, Regex(pattern, flags));
  }

  void codePoints_data() {
    QTest::addColumn<QString>("text");
    // Both count and limit are in code points, not UTF-16 units.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("truncated");
    QTest::newRow("ascii") << "abc" << 3 << 2 << "ab";
    QTest::newRow("pair is one") << "a" + grin + "b" << 3 << 2 << "a" + grin;
    QTest::newRow("never half a pair") << "a" + grin << 2 << 1 << "a";
    QTest::newRow("lone surrogate is one") << lone + "x" << 2 << 1 << lone;
    // A low surrogate before a high one does not form a pair, so each counts by itself and the cut
    // may fall between them.
    QTest::newRow("reversed pair is two")
        << QString(QChar(0xDE00)) + QChar(0xD83D) << 2 << 1 << QString(QChar(0xDE00));
    QTest::newRow("limit beyond") << grin << 1 << 5 << grin;
    QTest::newRow("limit zero") << "abc" << 3 << 0 << "";
  }
  void codePoints() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(QString, truncated);
    QCOMPARE(code_points::count(text), count);
    QCOMPARE(code_points::truncate(text, limit), truncated);
  }
};

QTEST_GUILESS_MAIN(RegexTest)
#include "tst_regex.moc"
