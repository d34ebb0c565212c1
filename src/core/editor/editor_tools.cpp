/*
 * Implements the editor's source edits as functions from one snapshot to a new one, each placing
 * the selection to suit the result. Wrapping, inserting and list making first convert the snapshot
 * to HTML, while clearing formats leaves plain text alone and indenting works on either kind.
 * Clearing formats relies on a token scan rather than a parsed tree, so source outside the edit
 * stays as written. Lists go through insertMarkup(), which replaces the selection.
 */
#include "core/editor/editor_tools.h"

#include <algorithm>

#include "base/failure.h"
#include "base/regex.h"
#include "core/editor/editor_markup_tokens.h"

namespace editor_tools {

namespace {

struct OpenElement {
  QString opening;  // as written
  QString tag;      // lower-cased
};

// Where several alternatives match at one place, the earlier wins, so a complete pre or code block
// is one token and its inner tags are not seen. The shortcode name is capture 1 because nothing
// before it captures; a new group ahead of it would break the back reference.
const Regex& formatTokens() {
  static const Regex tokens(QString::fromUtf16(editor_markup::kComment) +
                                QStringLiteral(R"(|<(?:pre|code)\b[^>]*>[\s\S]*?</(?:pre|code)\s*>|)") +
                                editor_markup::shortcodeBlock(1) + u'|' +
                                QString::fromUtf16(editor_markup::kTagToken),
                            QStringLiteral("gi"));
  return tokens;
}

const Regex& formattingTag() {
  static const Regex tag(QStringLiteral(R"(^<(/?)(b|strong|i|em|u|s|del|strike|font|sup|sub|span)\b)"),
                         QStringLiteral("i"));
  return tag;
}

bool isFormatting(const QString& opening) { return formattingTag().test(opening); }

// The elements open at source offset `p` from the innermost block on, starting with the first
// formatting element there.
QList<OpenElement> activeAt(const QString& source, qsizetype p) {
  static const Regex named(QStringLiteral(R"(^<(/?)([a-z][a-z0-9]*)\b)"), QStringLiteral("i"));
  // Tells whole code blocks, which leave nothing open behind them, from ordinary tags.
  static const Regex wholeCode(QStringLiteral(R"(</(?:pre|code)\s*>)"), QStringLiteral("i"));
  static const QStringList voids{"img",  "br",   "hr",    "input", "source", "wbr", "meta",
                                 "link", "area", "embed", "param", "track",  "col", "base"};
  static const QStringList blocks{"p", "div", "li", "td", "th", "h1", "h2", "h3", "blockquote"};
  QList<OpenElement> open;
  for (const RegexMatch& token : formatTokens().matchAll(source)) {
    // Tokens come in source order, and a tag that reaches past `p` does not count as open yet.
    if (token.end() > p) break;
    const auto name = named.match(token.text());
    if (!name || wholeCode.test(token.text())) continue;
    const QString tag = name->captured(2).toLower();
    if (!name->captured(1).isEmpty()) {
      for (qsizetype i = open.size(); i-- > 0;) {
        if (open[i].tag != tag) continue;
        // Drops the matching element and whatever was opened inside it: with p, b and i open, </b>
        // leaves only p. A closing tag without a partner changes nothing.
        open.resize(i);
        break;
      }
    } else if (!voids.contains(tag) && !token.text().endsWith(QLatin1String("/>"))) {
      open.append({token.text(), tag});
    }
  }
  qsizetype from = 0;
  for (qsizetype i = open.size(); i-- > 0;) {
    if (blocks.contains(open[i].tag)) {
      from = i + 1;
      break;
    }
  }
  // Elements outside the first formatting one can stay open. Those inside it, such as a link
  // within bold, are returned too, because they must close before it can.
  for (qsizetype i = from; i < open.size(); ++i)
    if (isFormatting(open[i].opening)) return open.mid(i);
  return {};
}

QString closingOf(const OpenElement& element) { return QStringLiteral("</") + element.tag + u'>'; }

// The pieces one after another, in one allocation: a body is a million characters, and each
// `+` of them would copy it again.
QString joined(std::initializer_list<QStringView> pieces) {
  qsizetype size = 0;
  for (const QStringView piece : pieces) size += piece.size();
  QString out;
  out.reserve(size);
  for (const QStringView piece : pieces) out.append(piece);
  return out;
}

}  // namespace

EditorSnapshot removeSelectionFormat(const EditorSnapshot& snapshot) {
  const qsizetype a = snapshot.a(), b = snapshot.b();
  if (a == b || !snapshot.html) return snapshot;
  const QString& source = snapshot.text;
  // The two ends are examined separately, since the selection may itself open or close elements.
  const QList<OpenElement> before = activeAt(source, a), after = activeAt(source, b);

  QString head;
  // Closes everything from the innermost out, then reopens only what is not formatting, so a link
  // survives without the bold around it.
  for (qsizetype i = before.size(); i-- > 0;) head += closingOf(before[i]);
  for (const OpenElement& element : before)
    if (!isFormatting(element.opening)) head += element.opening;

  const QString selected = source.mid(a, b - a);
  QString middle;
  qsizetype cursor = 0;
  for (const RegexMatch& token : formatTokens().matchAll(selected)) {
    // Comments, shortcodes and code blocks are tokens too, but do not begin with a formatting tag,
    // so they are kept whole.
    if (!isFormatting(token.text())) continue;
    middle += QStringView(selected).mid(cursor, token.start() - cursor);
    cursor = token.end();
  }
  middle += QStringView(selected).mid(cursor);

  QString tail;
  for (qsizetype i = after.size(); i-- > 0;)
    if (!isFormatting(after[i].opening)) tail += closingOf(after[i]);
  // Reopens the end's elements with their original attributes, so the text after the selection
  // keeps its look.
  for (const OpenElement& element : after) tail += element.opening;

  // With "b" selected in <b>abc</b>, the result is <b>a</b>b<b>c</b> and the selection moves from
  // 4 to 8, past the added closing tag.
  const qsizetype start = a + head.size();
  return {source.left(a) + head + middle + tail + source.mid(b), start, start + middle.size(), true};
}

EditorSnapshot indentSource(const EditorSnapshot& snapshot, bool outdent) {
  const QString& source = snapshot.text;
  const qsizetype a = snapshot.a(), b = snapshot.b();
  // Zero needs its own case because lastIndexOf() takes a start of -1 as the last character.
  const qsizetype first = a == 0 ? 0 : source.lastIndexOf(u'\n', a - 1) + 1;
  // A selection that ends just after a line feed does not pull in the following line.
  const qsizetype e = (b > a && source[b - 1] == u'\n') ? b - 1 : b;
  qsizetype last = source.indexOf(u'\n', e);
  if (last < 0) last = source.size();

  const QStringList lines = source.mid(first, last - first).split(u'\n');
  QStringList changed;
  qsizetype firstChange = 0, totalChange = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    qsizetype change = 0;
    if (!outdent) {
      line.prepend(QLatin1String("  "));
      change = 2;
    } else if (line.startsWith(u'\t')) {
      line.remove(0, 1);
      change = -1;
    } else {
      // Removes at most one level, so a line with a single leading space loses just that.
      const qsizetype spaces = line.startsWith(QLatin1String("  ")) ? 2 : line.startsWith(u' ') ? 1 : 0;
      line.remove(0, spaces);
      change = -spaces;
    }
    if (i == 0) firstChange = change;
    totalChange += change;
    changed << line;
  }
  const QString text = source.left(first) + changed.join(u'\n') + source.mid(last);
  // The start moves with the first line's change and the end with the sum: "ab\ncd" fully
  // selected, 0 to 5, becomes 2 to 9 when indented. The lower bound keeps a caret within removed
  // blanks from sliding into the previous line.
  return {text, std::clamp<qsizetype>(a + firstChange, first, text.size()),
          std::clamp<qsizetype>(b + totalChange, first, text.size()), snapshot.html};
}

EditorSnapshot wrapMarkup(const EditorSnapshot& snapshot, const QString& opening, const QString& closing,
                          const QString& placeholder) {
  const EditorSnapshot html = snapshot.asHtml();
  const QString& source = html.text;
  const qsizetype a = html.a(), b = html.b();
  // Works as a toggle: if exactly these tags already hug the selection, they are removed.
  // <b>hi</b> with 3 to 5 selected becomes "hi" with 0 to 2. The comparison is literal, so an
  // opening tag with other attributes gets wrapped again.
  if (a >= opening.size() && QStringView(source).mid(a - opening.size(), opening.size()) == opening &&
      QStringView(source).mid(b).startsWith(closing)) {
    const qsizetype from = a - opening.size();
    const QStringView view(source);
    return {joined({view.left(from), view.mid(a, b - a), view.mid(b + closing.size())}), from,
            b - opening.size(), true};
  }
  const QStringView view(source);
  // Without a selection the placeholder is inserted and left selected, ready to be typed over.
  const QStringView text = a == b ? QStringView(placeholder) : view.mid(a, b - a);
  const qsizetype start = a + opening.size();
  return {joined({view.left(a), opening, text, closing, view.mid(b)}), start, start + text.size(), true};
}

EditorSnapshot insertMarkup(const EditorSnapshot& snapshot, const QString& markup) {
  const EditorSnapshot html = snapshot.asHtml();
  const qsizetype a = html.a(), caret = a + markup.size();
  const QStringView view(html.text);
  return {joined({view.left(a), markup, view.mid(html.b())}), caret, caret, true};
}

EditorSnapshot listMarkup(const EditorSnapshot& snapshot, bool ordered) {
  const EditorSnapshot html = snapshot.asHtml();
  const QString tag = ordered ? QStringLiteral("ol") : QStringLiteral("ul");
  QStringList items;
  if (html.a() == html.b()) {
    items = {QStringLiteral("第一项"), QStringLiteral("第二项")};
  } else {
    QString selected = html.text.mid(html.a(), html.b() - html.a());
    // Without this, splitting at line feeds would leave a CR at the end of items.
    selected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    items = selected.split(u'\n');
  }
  QStringList lines;
  for (const QString& item : items) lines << QStringLiteral("  <li>") + item + QStringLiteral("</li>");
  const QString markup =
      u'<' + tag + QStringLiteral(">\n") + lines.join(u'\n') + QStringLiteral("\n</") + tag + u'>';
  // `html` is already HTML, so the conversion inside insertMarkup() returns it as it is and
  // nothing is escaped twice.
  return insertMarkup(html, markup);
}

QString replaceEditorText(const QString& text, const QString& search, const QString& replacement) {
  // An empty search would also keep the counting loop from advancing.
  if (search.isEmpty()) return text;
  qsizetype count = 0;  // without overlaps, as the replacement sees them
  for (qsizetype at = text.indexOf(search); at >= 0; at = text.indexOf(search, at + search.size())) ++count;
  // The final size is worked out before anything is built. In 999,999 characters, replacing a
  // single "a" with "abc" would give 1,000,001 and is refused.
  if (text.size() + count * (replacement.size() - search.size()) > 1'000'000)
    throw FormatError(QStringLiteral("替换结果超过100万字符，请缩小范围"));
  QString out = text;
  return out.replace(search, replacement);
}

}  // namespace editor_tools
