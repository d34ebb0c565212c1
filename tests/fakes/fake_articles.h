#pragma once
// Article bodies of the shapes the site serves, made from a fixed seed: long texts with headings,
// pictures, stickers, spoilers, lists, quotes, folding sections and code; videos in element and
// shortcode form; download cards with codes, a lottery and a QR picture. For the demo, the
// benchmarks and tests.
#include <QString>

namespace fake_articles {

// The size of the long article's body, in UTF-8 bytes.
inline constexpr qsizetype kLongArticleBytes = 1300 * 1024;

// The body of post `id`: 50 KB to 400 KB of site HTML, or the long one (about 1.3 MB) for every
// tenth id; the others take turns at the three shapes (id % 3: text, videos, downloads). Pictures
// point at `origin` + "/uploads/article/<id>-<n>.jpg", stickers at "/images/stickers/<n>.png",
// the clip at "/media/demo-clip.mp4" and the QR picture at "/uploads/article/qr.png".
QString articleBody(qint64 id, const QString& origin);

}  // namespace fake_articles
