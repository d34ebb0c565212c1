// Parsing, serialisation, tree edits and the input bounds of the HTML layer.
#include <QtTest>

#include "base/failure.h"
#include "core/html/dom.h"

using html::Node;

// Qt Test runs a slot once for each row of the function with the same name plus _data, and a slot
// without one just once. Trees come either from the parser or from the Node::make functions, and
// most checks read them back as markup, so a fault in the serialiser can show up in the parse and
// edit tests too.
class TestDom : public QObject {
  Q_OBJECT

 private slots:
  // Expected markup has to be stable as well as right: the slot parses it again and demands the
  // same string back, so a new row must give the form that the serialiser itself writes.
  void serialiseFragment_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("escaped text") << "<p>a &amp; b &lt;c&gt; \"q\"</p>"
                                  << "<p>a &amp; b &lt;c&gt; \"q\"</p>";
    // Hexadecimal 4e2d and decimal 20013 are the same character. Older names such as copy and amp
    // are decoded even without a semicolon. On output only the no-break space and the ampersand
    // turn back into references; the other characters are written as they are.
    QTest::newRow("entities") << "&eacute;&#x4e2d;&#20013;&nbsp;&copy x&amp"
                              << u"\u00e9\u4e2d\u4e2d&nbsp;\u00a9 x&amp;"_qs;
    QTest::newRow("unclosed paragraphs") << "<p>one<p>two"
                                         << "<p>one</p><p>two</p>";
    // The end tag of b arrives while i is still open inside it. The parser closes both and opens a
    // second i after the b, so that y stays italic.
    QTest::newRow("misnested") << "<b><i>x</b>y</i>"
                               << "<b><i>x</i></b><i>y</i>";
    // An end tag that matches no open element is dropped, and the text on both sides remains.
    QTest::newRow("stray end tags") << "a</span></div>b"
                                    << "ab";
    // The end tag of br is the odd one: it creates a br element instead of being dropped.
    QTest::newRow("void elements") << "<br/><img src=a.png alt=''><hr></br>"
                                   << "<br><img src=\"a.png\" alt=\"\"><hr><br>";
    // "&c" names no character, so its ampersand stays literal in the tree and is escaped on
    // output. Values are always written in double quotes, which is why the inner double quotes
    // become &quot; while the apostrophe stays.
    QTest::newRow("attribute quotes and ampersands")
        << "<a href=\"?a=1&amp;b=2&c=3\" title='say \"hi\"' data-x=\"it's <b>\">x</a>"
        << "<a href=\"?a=1&amp;b=2&amp;c=3\" title=\"say &quot;hi&quot;\" "
           "data-x=\"it's &lt;b&gt;\">x</a>";
    QTest::newRow("attribute order kept") << "<i z=1 a=2 m=3></i>"
                                          << "<i z=\"1\" a=\"2\" m=\"3\"></i>";
    QTest::newRow("duplicate attribute: first wins") << "<i a=1 a=2></i>"
                                                     << "<i a=\"1\"></i>";
    // Script text is neither decoded on reading nor escaped on writing. Escaping it would turn "a
    // < b" into broken script code.
    QTest::newRow("script raw") << "<script>if (a < b && c > d) { x = \"&amp;\"; }</script>"
                                << "<script>if (a < b && c > d) { x = \"&amp;\"; }</script>";
    QTest::newRow("style raw") << "<style>a > b { content: \"&\" }</style>"
                               << "<style>a > b { content: \"&\" }</style>";
    // Unlike script, a textarea has its references decoded, though tags inside it are plain text.
    // The tree holds "a<b>&", and the serialiser has to escape all of it.
    QTest::newRow("textarea escaped") << "<textarea>a<b>&amp;</textarea>"
                                      << "<textarea>a&lt;b&gt;&amp;</textarea>";
    // The parser drops one line feed directly after the pre tag, so the tree holds a single one
    // before x. The serialiser has to write an extra one, or each round of parsing and writing
    // would lose a line.
    QTest::newRow("pre leading line feed") << "<pre>\n\nx</pre>"
                                           << "<pre>\n\nx</pre>";
    QTest::newRow("unknown tags lower-cased") << "<My-Widget Foo=1>x</My-Widget>"
                                              << "<my-widget foo=\"1\">x</my-widget>";
    // SVG names get their mixed case back, so CLIPPATH becomes clipPath. A self-closing slash does
    // end an element here, unlike in HTML, but the output spells out the end tag.
    QTest::newRow("svg names") << "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject>"
                                  "<CLIPPATH></CLIPPATH><use xlink:href=\"#a\"/></svg>"
                               << "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject>"
                                  "<clipPath></clipPath><use xlink:href=\"#a\"></use></svg>";
    // A missing tbody is added, and a new td closes the open one. The inner table shields the
    // outer cell: its td tags close only cells of their own table.
    QTest::newRow("nested tables")
        << "<table><tr><td><table><tr><td>x<td>y</table></td></tr></table>"
        << "<table><tbody><tr><td><table><tbody><tr><td>x</td><td>y</td></tr></tbody></table>"
           "</td></tr></tbody></table>";
    QTest::newRow("comment") << "<!-- note & -->a"
                             << "<!-- note & -->a";
    QTest::newRow("stray cell in div context") << "<td>x</td>"
                                               << "x";
    // A tag still unfinished when the input ends creates no element and leaves no text.
    QTest::newRow("unclosed tag at end") << "<p>x<b"
                                         << "<p>x</p>";
    // A less-than sign starts a tag only when a letter follows (or a slash, exclamation or
    // question mark); before a space or a digit it is text.
    QTest::newRow("lone less-than") << "a < b <3"
                                    << "a &lt; b &lt;3";
    // gumbo itself aborts on the first of these; CDATA sections are read as comments.
    QTest::newRow("cdata in svg in a table")
        << "<table><svg><foreignObject><![CDATA[x]]>\"'"
        << "<svg><foreignObject><!--[CDATA[x]]-->\"'</foreignObject></svg><table></table>";
    // Outside SVG and MathML this opens a malformed comment that runs to the first ">", so its
    // data is "[CDATA[b]]".
    QTest::newRow("cdata in html") << "a<![CDATA[b]]>c"
                                   << "a<!--[CDATA[b]]-->c";
    // Within script text the CDATA marker has no meaning, so any handling of CDATA has to leave it
    // as it stands.
    QTest::newRow("cdata inside script untouched") << "<script>//<![CDATA[\nx()\n//]]></script>"
                                                   << "<script>//<![CDATA[\nx()\n//]]></script>";
    QTest::newRow("chinese text") << u"<p>岚帆 · 墨舍</p>"_qs << u"<p>岚帆 · 墨舍</p>"_qs;
  }

  void serialiseFragment() {
    QFETCH(QString, source);
    QFETCH(QString, expected);
    const auto fragment = html::parseFragment(source);
    QCOMPARE(fragment->innerHtml(), expected);
    // The root of a fragment is a document node with no tag of its own, so inner and outer markup
    // are equal.
    QCOMPARE(fragment->outerHtml(), expected);
    // Serialising what was parsed back from the output changes nothing.
    QCOMPARE(html::parseFragment(expected)->innerHtml(), expected);
    // Handed over in pieces, one top-level node each, the fragment is the same.
    QString pieces;
    // Each call gets a root holding one node, so its inner markup is that node's full markup, and
    // joining the calls in order must give the whole. A failed QCOMPARE returns from the lambda
    // only: the failure is recorded and the remaining pieces still arrive.
    html::parseFragmentInPieces(source, [&pieces](const Node& piece) {
      QCOMPARE(piece.children().size(), size_t(1));
      pieces += piece.innerHtml();
    });
    QCOMPARE(pieces, expected);
  }

  void document() {
    // The source has no html, head or body tag. All three are supplied, with title placed in head
    // and p in body.
    const auto doc = html::parseDocument("<!DOCTYPE html><title>T &amp; t</title><p class=x>body");
    QCOMPARE(doc->outerHtml(),
             "<!DOCTYPE html><html><head><title>T &amp; t</title></head>"
             "<body><p class=\"x\">body</p></body></html>");
    QCOMPARE(doc->querySelector(u"title")->textContent(), "T & t");
    // The missing elements are added here too, but no doctype is made up for a page that has none.
    const auto bare = html::parseDocument("x");
    QCOMPARE(bare->outerHtml(), "<html><head></head><body>x</body></html>");
  }

  // Inputs on which gumbo 0.10 aborts the process in its table or fragment modes.
  void gumboTrapsAvoided_data() {
    // There is no column for the expected result. Reaching the end of the slot is the main point,
    // and the tree is only asked to be stable.
    QTest::addColumn<QString>("source");
    QTest::newRow("cdata in foreign content in a table") << "<table><svg><foreignObject><![CDATA[x]]>\"'";
    QTest::newRow("html tag in svg") << "<svg><html><foreignObject><template>";
    QTest::newRow("head tag in math") << "<math><head><mi><table>";
    QTest::newRow("plaintext in math") << "<math><plaintext><head><mtext><template>";
    QTest::newRow("select in annotation-xml")
        << "<table><math><select><annotation-xml encoding=\"text/html\"><select><tr>";
    // The same traps behind markup that hides them from a careless reading of the page: comment
    // forms, quoted values after spaces, processing instructions, and raw text whose element
    // ends SVG content.
    const QString trap = QStringLiteral("<table><svg><foreignObject><![CDATA[x]]>\"'");
    // This comment is already complete. A reader that looks for the next "-->" would take the trap
    // behind it for comment text and miss it.
    QTest::newRow("empty comment") << "<!-->" + trap;
    QTest::newRow("empty comment with a dash") << "<!--->" + trap;
    QTest::newRow("comment ended by --!>") << "<!--x--!>" + trap;
    QTest::newRow("empty comment before select trap")
        << "<!--><table><math><select><annotation-xml encoding=\"text/html\"><select><tr>";
    // The quoted value begins after the space, so the first ">" and the "<!--" are both part of
    // it, and the tag ends only at the ">" behind the closing quote.
    QTest::newRow("quoted value after a space") << "<a b= \"x><!--\">" + trap;
    // This is a malformed comment that ends at the first ">"; the "<!--" within it opens nothing.
    QTest::newRow("processing instruction") << "<?x <!-- >" + trap;
    // The b tag leaves SVG, so the script after it is an HTML script with raw text, and the end
    // tag closes it in spite of the "<!--" in quotes.
    QTest::newRow("script after svg breakout") << "<svg><b><script>\"<!--\"</script>" + trap;
    QTest::newRow("style after svg breakout") << "<svg><p><style>\"<!--\"</style>" + trap;
    QTest::newRow("style in foreignObject") << "<p><svg><foreignObject><div><style>\"<!--\"</style>" + trap;
    // Found by fuzzing: where gumbo's reading of the page differs from a plain one.
    QTest::newRow("comment end inside cdata") << "<table><![CDATA[--><math><select><ms><select><tr>";
    // Inside mi most start tags are read as HTML, but malignmark stays MathML. The title within it
    // is therefore a MathML element too, not one whose content is plain text, and the trap behind
    // it is live markup.
    QTest::newRow("malignmark in mi") << "<math><mi><malignmark><title>" + trap;
    // In SVG, mi is an ordinary foreign element that does not lead back to HTML, so noframes does
    // not switch to raw text.
    QTest::newRow("mi in svg") << "<svg><mi><noframes>" + trap;
    QTest::newRow("math in svg") << "<svg><math><mi><noframes>" + trap;
    QTest::newRow("renamed textarea") << "<math><ms><textarea><table><math><select><ms><select><tr>";
    // A select ignores the iframe tag, so no raw text begins. The input tag then closes the
    // select, and the table after it is real.
    QTest::newRow("iframe in select") << "<select><iframe><input><table><math><select><ms><select><tr>";
    // An equals sign where a name should begin becomes part of the attribute name. The quote after
    // it opens no value, so the next ">" ends the tag.
    QTest::newRow("attribute named with =") << "<p =\"><table><math><select><ms><select><tr>";
    // Only an encoding attribute would make the element's content HTML. Here text and html are
    // mere attribute names, so plaintext stays a MathML element and does not swallow the rest.
    QTest::newRow("annotation-xml without encoding")
        << "<table><math><annotation-xml text/html><plaintext><select><ms><select><tr>";
  }

  void gumboTrapsAvoided() {
    QFETCH(QString, source);
    const auto fragment = html::parseFragment(source);
    // Getting this far shows that the process survived. The comparison adds that the markup
    // written for the trap parses back to the same markup.
    QCOMPARE(html::parseFragment(fragment->innerHtml())->innerHtml(), fragment->innerHtml());
    const auto doc = html::parseDocument(source);
    QVERIFY(doc->querySelector(u"body"));
  }

  // A trap the input rewrites do not know: the parse fails with an error, the process goes on,
  // and the next page parses as ever.
  void gumboAbortEndsOnlyTheParse() {
    const QString unknownTrap =
        QStringLiteral("<math><mtext><t></e><mglyph><style><table><math><select><mn><select><tr>");
    // Both outcomes of the parse pass; the message is compared only when it throws. The parse
    // after the loop shows that nothing of the failed ones is left behind.
    for (bool fragment : {true, false}) {
      try {
        fragment ? html::parseFragment(unknownTrap) : html::parseDocument(unknownTrap);
      } catch (const FormatError& error) {
        QCOMPARE(error.message(), QStringLiteral("网页无法解析"));
      }
    }
    QCOMPARE(html::parseFragment("<p>后来的页面</p>")->innerHtml(), "<p>后来的页面</p>");
  }

  void fragmentFramesetAndDocumentTags() {
    // Tags that make sense only in a whole document are dropped from a fragment together with
    // their attributes, while the content between them is kept.
    const auto fragment = html::parseFragment(
        "<frameset><frame></frameset><body class=x>a</body><head><title>t</title></head>");
    QCOMPARE(fragment->innerHtml(), "a<title>t</title>");
  }

  void fragmentNodes() {
    const auto fragment = html::parseFragment("a<b>b</b><!--c--><p>d</p>");
    QVERIFY(fragment->isDocument());
    QCOMPARE(fragment->children().size(), size_t(4));
    QVERIFY(fragment->children()[0]->isText());
    QVERIFY(fragment->children()[1]->is(u"b"));
    QVERIFY(fragment->children()[2]->isComment());
    QCOMPARE(fragment->children()[1]->parent(), fragment.get());
    // The comment's "c" is missing on purpose: textContent joins text nodes at any depth and
    // leaves comments out.
    QCOMPARE(fragment->textContent(), "abd");
    QCOMPARE(fragment->children()[3]->outerHtml(), "<p>d</p>");
    QCOMPARE(fragment->children()[3]->innerHtml(), "d");
  }

  // A leading U+FEFF is content of a text, an attribute value or a comment, not a byte-order mark.
  void leadingZeroWidthNoBreakSpaceKept() {
    // The text below starts with two marks in a row, so losing just one of them is noticed as
    // well.
    const QString mark(QChar(0xFEFF));
    for (bool fragment : {true, false}) {
      const auto tree =
          fragment
              ? html::parseFragment("<p title=\"" + mark + "t\">" + mark + mark + "a</p><!--" + mark + "c-->")
              : html::parseDocument("<p title=\"" + mark + "t\">" + mark + mark + "a</p><!--" + mark +
                                    "c-->");
      const Node* p = tree->querySelector(u"p");
      QVERIFY(p);
      QCOMPARE(p->attribute(u"title"), mark + "t");
      QCOMPARE(p->textContent(), mark + mark + "a");
      const Node* comment = p->nextSibling();
      QVERIFY(comment && comment->isComment());
      QCOMPARE(comment->data(), mark + "c");
    }
  }

  void attributes() {
    const auto fragment = html::parseFragment("<img Class=\" blur-img  x \" SRC=a.png alt=>");
    Node* img = fragment->firstElementChild();
    QVERIFY(img->hasAttribute(u"src"));
    QVERIFY(img->hasAttribute(u"SRC"));
    QCOMPARE(img->attribute(u"src"), "a.png");
    // The fallback is for an absent attribute only. "alt=" is present with an empty value, so the
    // result is "" and not "none".
    QCOMPARE(img->attribute(u"alt", "none"), "");
    QCOMPARE(img->attribute(u"title", "none"), "none");
    QVERIFY(img->hasClass(u"blur-img"));
    QVERIFY(!img->hasClass(u"blur"));
    img->setAttribute("src", "b.png");  // keeps its place
    img->setAttribute("width", "5");
    // Removing one class rewrites the list without its stray spaces: " blur-img  x " becomes "x".
    img->removeClass(u"blur-img");
    img->removeAttribute(u"alt");
    QCOMPARE(img->outerHtml(), "<img class=\"x\" src=\"b.png\" width=\"5\">");
    img->removeClass(u"x");
    // The class attribute keeps its first place although its last class was just removed, and
    // adding the same class twice lists it once.
    img->addClass("blur-img");
    img->addClass("blur-img");
    QCOMPARE(img->outerHtml(), "<img class=\"blur-img\" src=\"b.png\" width=\"5\">");
  }

  void edits() {
    auto fragment = html::parseFragment("<p id=a>1</p><p id=b>2 <a href=x><img src=i>t</a></p>");
    // a and b are never removed from the tree, so these two pointers stay valid through all the
    // edits that follow.
    Node* a = fragment->querySelector(u"#a");
    Node* b = fragment->querySelector(u"#b");
    QCOMPARE(a->nextElementSibling(), b);
    QCOMPARE(b->previousElementSibling(), a);
    QCOMPARE(b->nextElementSibling(), nullptr);

    // New text is stored as given and escaped only on output, so "<0>" does not become markup.
    a->insertBefore(Node::makeText("<0>"));
    a->insertAfter(Node::makeElement("hr"));
    QCOMPARE(fragment->innerHtml(),
             "&lt;0&gt;<p id=\"a\">1</p><hr><p id=\"b\">2 <a href=\"x\"><img src=\"i\">t</a></p>");

    // Unwrap the link: its children take its place.
    Node* link = fragment->querySelector(u"a");
    auto removedLink = link->replaceWithChildren();
    QVERIFY(removedLink->children().empty());
    QCOMPARE(b->innerHtml(), "2 <img src=\"i\">t");

    // Wrap the image in a new link.
    Node* img = b->querySelector(u"img");
    auto wrapper = Node::makeElement("a");
    wrapper->setAttribute("href", "https://e.com/?a&b");
    // The address has to be taken before the move, as wrapper is empty afterwards. The image is
    // swapped out first and then put inside: it cannot be a child of the wrapper while it still
    // holds the place that the wrapper is to take.
    Node* placed = wrapper.get();
    auto taken = img->replaceWith(std::move(wrapper));
    placed->appendChild(std::move(taken));
    QCOMPARE(b->innerHtml(), "2 <a href=\"https://e.com/?a&amp;b\"><img src=\"i\"></a>t");

    // Replace one node by several.
    std::vector<Node::Owned> parts;
    parts.push_back(Node::makeText("x"));
    parts.push_back(Node::makeElement("br"));
    parts.push_back(Node::makeText("y"));
    a->firstChild()->replaceWith(std::move(parts));
    QCOMPARE(a->innerHtml(), "x<br>y");

    // Holding the result keeps the hr alive after it has left the tree, so its parent can still be
    // asked for.
    auto detached = fragment->querySelector(u"hr")->remove();
    QCOMPARE(detached->parent(), nullptr);
    QVERIFY(!fragment->querySelector(u"hr"));

    // The former children, including the link and the image, are replaced by one plain text. A
    // null string leaves the element with no content at all.
    b->setTextContent("a < b");
    QCOMPARE(b->outerHtml(), "<p id=\"b\">a &lt; b</p>");
    b->setTextContent(QString());
    QCOMPARE(b->outerHtml(), "<p id=\"b\"></p>");

    // Moving a node between parents leaves no second owner.
    a->appendChild(Node::makeElement("i"));
    // remove() hands over ownership and appendChild takes it in the same expression, so at no time
    // do two parents hold the node.
    b->appendChild(a->lastChild()->remove());
    QCOMPARE(b->innerHtml(), "<i></i>");
    b->appendChild(Node::makeText("z"));
    QCOMPARE(fragment->innerHtml(), "&lt;0&gt;<p id=\"a\">x<br>y</p><p id=\"b\"><i></i>z</p>");
  }

  void deepCopy() {
    const auto fragment = html::parseFragment("<div class=c><p title=t>x<b>y</b></p></div>");
    auto copy = fragment->firstElementChild()->clone();
    QCOMPARE(copy->parent(), nullptr);
    QCOMPARE(copy->outerHtml(), fragment->innerHtml());
    copy->querySelector(u"b")->setTextContent("changed");
    copy->querySelector(u"p")->setAttribute("title", "u");
    QCOMPARE(fragment->innerHtml(), "<div class=\"c\"><p title=\"t\">x<b>y</b></p></div>");
    // Parent links in the copy have to lead to the copy's own nodes: from b over p to the copied
    // div, not into the original.
    QCOMPARE(copy->querySelector(u"b")->parent()->parent(), copy.get());
  }

  // Walks are iterative: a tree far deeper than the parser accepts must not exhaust the stack.
  void deepTreeWalks() {
    auto top = Node::makeElement("div");
    Node* at = top.get();
    const int depth = 200000;
    // appendChild returns the added node, so at moves one level down each time. Even steps add
    // span and odd steps b, which gives 100000 b elements, each directly inside a span. Both trees
    // are freed at the end of the slot, so freeing must not recurse by level either.
    for (int i = 0; i < depth; ++i) at = at->appendChild(Node::makeElement(i % 2 ? "b" : "span"));
    at->appendChild(Node::makeText("&"));
    QCOMPARE(top->textContent(), "&");
    const QString html = top->outerHtml();
    QVERIFY(html.startsWith("<div><span><b><span>"));
    QVERIFY(html.endsWith("</b></span></div>"));
    QVERIFY(html.contains("&amp;"));
    auto copy = top->clone();
    // A child combinator keeps matching linear; descendant matching is bounded by parse depth.
    QCOMPARE(copy->querySelectorAll(u"span > b").size(), size_t(depth / 2));
    // Just one span has a div as its parent, the topmost one, so the search climbs almost the
    // whole tree before it matches.
    QVERIFY(at->closest(u"div > span"));
    // The inner markup lacks the outer "<div>" and "</div>", 5 and 6 characters.
    QCOMPARE(copy->innerHtml().size(), html.size() - 11);
  }

  void limits_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    const QString deep = u"网页嵌套层级过深（超过 1024 层），无法解析"_qs;
    QTest::newRow("10,000 nested divs") << QString("<div>").repeated(10000) + "x" << deep;
    // End tags do not help: the depth is reached before the first of them is read.
    QTest::newRow("10,000 nested spans closed")
        << QString("<span>").repeated(10000) + "x" + QString("</span>").repeated(10000) << deep;
    QTest::newRow("nested unknown tags") << QString("<x-a>").repeated(3000) << deep;
    // HTML ignores the slash on a div, so each one stays open and 1100 of them go past 1024
    // levels.
    QTest::newRow("self-closed divs nest in HTML") << QString("<div/>").repeated(1100) << deep;
    // The text is ASCII, one byte a character in UTF-8, so it passes the bound by a single byte.
    QTest::newRow("too large") << QString(html::kMaxInputBytes + 1, u'a')
                               << u"网页内容过大（超过 16 MiB），无法解析"_qs;
  }

  void limits() {
    QFETCH(QString, source);
    QFETCH(QString, message);
    for (bool fragment : {true, false}) {
      try {
        fragment ? html::parseFragment(source) : html::parseDocument(source);
        // Without this an accepted page would pass unnoticed, as the message is compared only in
        // the handler.
        QFAIL("accepted");
      } catch (const FormatError& error) {
        QCOMPARE(error.message(), message);
      }
    }
    int pieces = 0;
    try {
      html::parseFragmentInPieces(source, [&pieces](const Node&) { ++pieces; });
      QFAIL("accepted in pieces");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), message);
    }
    // The refusal has to come before the first piece is handed over, so that a caller never acts
    // on part of a page that is then rejected.
    QCOMPARE(pieces, 0);
  }

  // Sloppy markup that stays flat in the real tree is not refused by the early depth estimate.
  void flatSloppyPagesAccepted_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("selector");
    // Each p closes the one before it, and the parser reopens at most three equal bold elements in
    // the next, so 5000 unclosed pairs stay only a few levels deep.
    QTest::newRow("paragraphs with open bold") << QString("<p><b>x").repeated(5000) << 5000 << "p";
    QTest::newRow("open list items") << "<ul>" + QString("<li><font>x").repeated(5000) << 5000 << "li";
    // A link cannot hold another link, so each new a closes the open one.
    QTest::newRow("open links") << QString("<a href=#>x").repeated(5000) << 5000 << "a";
    QTest::newRow("open cells") << "<table>" + QString("<tr><td><i>x<td>y").repeated(3000) << 6000 << "td";
    // All 5000 divs are script text, and the end tag is recognised in upper case too, so the p
    // after it is the only one found.
    QTest::newRow("tags inside script")
        << "<script>" + QString("<div>").repeated(5000) + "</SCRIPT><p>x" << 1 << "p";
    QTest::newRow("tags inside comment") << "<!--" + QString("<div>").repeated(5000) + "--><p>x" << 1 << "p";
    // 1023 divs and the p make exactly 1024 levels, the deepest tree that the limit lets through.
    QTest::newRow("at the depth limit") << QString("<div>").repeated(1023) + "<p>x" << 1 << "p";
  }

  void flatSloppyPagesAccepted() {
    QFETCH(QString, source);
    QFETCH(int, count);
    QFETCH(QString, selector);
    const auto fragment = html::parseFragment(source);
    QCOMPARE(int(fragment->querySelectorAll(selector).size()), count);
  }

  // Quotes are escaped only for attributes, and of these only the double quote, since values are
  // written between double quotes.
  void escapeHelpers() {
    QCOMPARE(html::escapeText(u"<a&\"\u00a0>"), u"&lt;a&amp;\"&nbsp;&gt;"_qs);
    QCOMPARE(html::escapeAttribute(u"<a&\"'>"), "&lt;a&amp;&quot;'&gt;");
  }
};

QTEST_GUILESS_MAIN(TestDom)
#include "tst_dom.moc"
