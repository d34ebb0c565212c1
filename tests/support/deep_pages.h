#pragma once
// Pages that make an HTML tree builder keep many elements open, from a seed: a few shapes drawn
// from the ones that defeat a naive depth count (self-closed non-void tags, implied closings that
// stop at scope boundaries, formatting elements rebuilt after every block, foreign content and
// its integration points, script text that swallows its own end tag, table and select modes),
// strung together and repeated until the page has the size asked for. The same seed always gives
// the same page. Shared by the parser's tests and its benchmark.
#include <QString>
#include <QStringList>
#include <random>

namespace test {

inline const QStringList& deepShapes() {
  static const QStringList shapes{
      "<div/>",
      "<li><section>",
      "<object><li>",
      "<applet></p><p>",
      "<marquee><dd>",
      "<table><td><div>",
      "<caption><p>",
      "<template><li>",
      "<svg><foreignObject><div>",
      "<svg><desc><td>",
      "<math><mi><p>",
      "<math><annotation-xml encoding=text/html><div>",
      "<b id=%1>",
      "<b class=%1><div>x</div>",
      "<i><u><s>t",
      "<a href=#%1><div>",
      "<nobr><span>",
      "<p><button><p>",
      "<select><optgroup><div>",
      "<font color=red><center>",
      "<ruby><rb><div>",
      "<dl><dt><dd>",
      "<h1><h2><section>",
      "<form><fieldset>",
      "<script><!--<script>x</script>",
      "<noscript><div>",
      "<textarea></textarea><article>",
      "<x-%1>",
      "<p>chars ",
      "</div></section>",
  };
  return shapes;
}

// About `bytes` of UTF-8 (ASCII here) built from `seed`.
inline QString deepPage(unsigned seed, qsizetype bytes) {
  std::mt19937 random(seed);
  const QStringList& shapes = deepShapes();
  std::uniform_int_distribution<int> pick(0, int(shapes.size()) - 1);
  std::uniform_int_distribution<int> count(1, 4);
  // A short pattern of shapes repeated: repetition is what piles up open elements.
  QStringList pattern;
  for (int i = count(random); i > 0; --i) pattern << shapes[pick(random)];
  // Now and then a shape out of turn, so the pattern is not perfectly regular.
  std::uniform_int_distribution<int> noise(0, 15);
  const auto numbered = [](const QString& shape, int n) {
    return shape.contains(u"%1") ? shape.arg(n) : shape;
  };
  QString page;
  page.reserve(bytes + 64);
  for (int n = 0; page.size() < bytes; ++n) {
    for (const QString& shape : std::as_const(pattern)) page += numbered(shape, n);
    if (noise(random) == 0) page += numbered(shapes[pick(random)], n);
  }
  return page;
}

}  // namespace test
