// Trees against a tree-construction corpus of our own (html5lib's text format, cases written for
// this client: foreign content, integration points, doctypes, implied closings, misnesting):
// wherever gumbo itself parses a page, the client's tree is gumbo's tree, so the client is right
// at least as often as bare gumbo. Prints both scores.
#include <gumbo.h>

#include <QFile>
#include <QtTest>
#include <algorithm>

#include "core/html/dom.h"
#include "core/html/gumbo_parse.h"

namespace {

// One corpus entry: the HTML to parse, and the tree dump it should give with its trailing newlines
// removed.
struct Case {
  QString data;
  QString expected;
};

// Splits the file at its "#data" lines. Each chunk then holds the input, an optional "#errors"
// part and the tree after "#document"; a chunk without a tree is skipped.
QList<Case> corpus() {
  QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + "/tests/unit/html/fixtures/tree_construction.dat");
  if (!file.open(QIODevice::ReadOnly)) qFatal("corpus missing");
  const QString text = QString::fromUtf8(file.readAll());
  QList<Case> cases;
  for (QString chunk : text.split(QStringLiteral("#data\n"), Qt::SkipEmptyParts)) {
    // The newline before the marker is part of the match, so the input does not gain a line break
    // that would show up as text in the tree.
    const qsizetype document = chunk.indexOf(QStringLiteral("\n#document\n"));
    if (document < 0) continue;
    QString data = chunk.left(document);
    // Cuts the input at the error list, which is not compared. An entry without that list keeps
    // all of its data.
    const qsizetype errors = data.indexOf(QStringLiteral("\n#errors"));
    if (errors >= 0) data.truncate(errors);
    // 11 is the length of "\n#document\n": nine characters and two newlines.
    QString expected = chunk.mid(document + 11);
    while (expected.endsWith(u'\n')) expected.chop(1);
    cases.append({data, expected});
  }
  return cases;
}

// Two spaces per level after the bar, so depth 2 gives "| " followed by four spaces. Both dumps
// use this helper, which keeps their lines comparable as plain strings.
QString indent(int depth) { return QStringLiteral("| ") + QString(depth * 2, u' '); }

// The short form needs both identifiers to be empty. If one is set, both are written and the other
// appears as "". The three-argument arg() fills all places in one pass, so a "%2" inside a name is
// not replaced again.
QString doctypeLine(const QString& name, const QString& publicId, const QString& systemId) {
  if (publicId.isEmpty() && systemId.isEmpty()) return QStringLiteral("| <!DOCTYPE %1>").arg(name);
  return QStringLiteral("| <!DOCTYPE %1 \"%2\" \"%3\">").arg(name, publicId, systemId);
}

// Attribute lines, sorted as the format wants them; "xlink:href" is written "xlink href".
void attributeLines(QList<std::pair<QString, QString>> attrs, int depth, QStringList& out) {
  // Renaming has to come before sorting because a space orders differently from a colon: "xlink
  // href" sorts before "xlink-a", while "xlink:href" would sort after it. The list is a copy, so
  // the caller's names stay as they were.
  for (auto& [name, value] : attrs) name.replace(u':', u' ');
  std::sort(attrs.begin(), attrs.end());
  for (const auto& [name, value] : attrs) out << indent(depth) + name + QStringLiteral("=\"") + value + u'"';
}

QString prefixOf(html::Namespace ns) {
  return ns == html::Namespace::Svg      ? QStringLiteral("svg ")
         : ns == html::Namespace::MathMl ? QStringLiteral("math ")
                                         : QString();
}

// Walks the tree depth first, writing a node before its children. Text and comments end the
// branch. A node that is neither of these nor an element is written as a doctype if it has data,
// and otherwise adds no line, as for the document itself.
void dumpOurs(const html::Node& node, int depth, QStringList& out) {
  if (node.isText()) {
    out << indent(depth) + u'"' + node.data() + u'"';
    return;
  }
  if (node.isComment()) {
    out << indent(depth) + QStringLiteral("<!-- ") + node.data() + QStringLiteral(" -->");
    return;
  }
  // Children go one level deeper only under an element. A document writes no line of its own, so
  // its children stay at its depth and the html element starts at depth 0.
  int below = depth;
  if (node.isElement()) {
    out << indent(depth) + u'<' + prefixOf(node.ns()) + node.tag() + u'>';
    QList<std::pair<QString, QString>> attrs;
    for (const auto& attr : node.attributes()) attrs.append({attr.name, attr.value});
    attributeLines(attrs, depth + 1, out);
    below = depth + 1;
  } else if (!node.data().isEmpty()) {
    out << doctypeLine(node.data(), node.attribute(u"public"), node.attribute(u"system"));
  }
  for (const auto& child : node.children()) dumpOurs(*child, below, out);
}

// gumbo's own tree, with only the SVG tag-name fix-up that gumbo leaves to its clients.
QString gumboTag(const GumboElement& element) {
  // Works on a copy of the piece because gumbo_tag_from_original_text narrows it in place from the
  // whole tag to its name. Elements that gumbo implied have no source text, hence the checks for
  // an empty piece.
  GumboStringPiece piece = element.original_tag;
  if (piece.data && piece.length) gumbo_tag_from_original_text(&piece);
  // Restores mixed-case SVG names, such as "foreignobject" to "foreignObject". The lookup returns
  // null for names that need no change, and these fall through to the cases below.
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG && piece.data && piece.length) {
    if (const char* fixed = gumbo_normalize_svg_tagname(&piece)) return QString::fromUtf8(fixed);
  }
  // Tags gumbo knows have a fixed name. An unknown one has just its source spelling, which is
  // lowered here as HTML tag names ignore case.
  if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromUtf8(gumbo_normalized_tagname(element.tag));
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// The counterpart of dumpOurs for gumbo's structures. The two must write identical lines for
// identical trees, so a change of format in one needs the same change in the other.
void dumpGumbo(const GumboNode& node, int depth, QStringList& out) {
  switch (node.type) {
    case GUMBO_NODE_DOCUMENT: {
      const GumboDocument& doc = node.v.document;
      // gumbo keeps the doctype in fields of the document rather than as a child node, so it is
      // written before the children.
      if (doc.has_doctype)
        out << doctypeLine(QString::fromUtf8(doc.name), QString::fromUtf8(doc.public_identifier),
                           QString::fromUtf8(doc.system_identifier));
      for (unsigned i = 0; i < doc.children.length; ++i)
        dumpGumbo(*static_cast<const GumboNode*>(doc.children.data[i]), depth, out);
      return;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = node.v.element;
      const QString prefix = element.tag_namespace == GUMBO_NAMESPACE_SVG      ? QStringLiteral("svg ")
                             : element.tag_namespace == GUMBO_NAMESPACE_MATHML ? QStringLiteral("math ")
                                                                               : QString();
      out << indent(depth) + u'<' + prefix + gumboTag(element) + u'>';
      QList<std::pair<QString, QString>> attrs;
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const QString name = QString::fromUtf8(attr->name);
        // gumbo stores a foreign attribute's local name and its namespace apart. The prefix is put
        // back here, so "href" in the XLink namespace becomes "xlink:href" and attributeLines then
        // writes "xlink href". A plain "xmlns" is in the XMLNS namespace too but has no prefix to
        // restore.
        QString shown = name;
        if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK) shown = "xlink:" + name;
        if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XML) shown = "xml:" + name;
        if (attr->attr_namespace == GUMBO_ATTR_NAMESPACE_XMLNS && name != u"xmlns") shown = "xmlns:" + name;
        attrs.append({shown, QString::fromUtf8(attr->value)});
      }
      attributeLines(attrs, depth + 1, out);
      for (unsigned i = 0; i < element.children.length; ++i)
        dumpGumbo(*static_cast<const GumboNode*>(element.children.data[i]), depth + 1, out);
      return;
    }
    case GUMBO_NODE_COMMENT:
      out << indent(depth) + QStringLiteral("<!-- ") + QString::fromUtf8(node.v.text.text) +
                 QStringLiteral(" -->");
      return;
    // Text, whitespace and CDATA nodes all keep their content in v.text and are written alike, as
    // quoted text.
    default:
      out << indent(depth) + u'"' + QString::fromUtf8(node.v.text.text) + u'"';
      return;
  }
}

}  // namespace

class TestTreeConstruction : public QObject {
  Q_OBJECT

 private slots:
  // Two comparisons with different weight: a difference between the client's tree and gumbo's
  // fails the test at once, while a difference from the corpus is logged and lowers both scores.
  void clientTreeIsGumbosTree() {
    const QList<Case> cases = corpus();
    // Without a minimum, a corpus file whose markers no longer match would give no cases and the
    // loop would pass without testing anything.
    QVERIFY(cases.size() >= 30);
    int oursRight = 0, gumboRight = 0;
    for (const Case& c : cases) {
      QStringList ours;
      dumpOurs(*html::parseDocument(c.data), 0, ours);
      const html::GumboParse bare(c.data.toUtf8(), html::GumboParse::Clock::now() + std::chrono::seconds(10),
                                  size_t(1) << 30);
      // The outcome is checked before output() is read, so a parse that did not finish is reported
      // as such and not as a difference between trees.
      QCOMPARE(bare.outcome(), html::GumboParse::Outcome::Parsed);
      QStringList theirs;
      dumpGumbo(*bare.output().document, 0, theirs);
      QCOMPARE(ours.join(u'\n'), theirs.join(u'\n'));
      // The comparison counts as 0 or 1. Both dumps are scored against the same expected text, so
      // the printed totals can be compared directly.
      oursRight += ours.join(u'\n') == c.expected;
      gumboRight += theirs.join(u'\n') == c.expected;
      if (ours.join(u'\n') != c.expected)
        qInfo().noquote() << "differs from the corpus:" << c.data << "\n" << ours.join(u'\n');
    }
    qInfo("right: client %d of %d, bare gumbo %d of %d", oursRight, int(cases.size()), gumboRight,
          int(cases.size()));
    QCOMPARE(oursRight, gumboRight);
  }
};

QTEST_GUILESS_MAIN(TestTreeConstruction)
#include "tst_tree_construction.moc"
