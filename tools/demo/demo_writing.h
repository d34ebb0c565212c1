#pragma once
// The demo site's writing: the articles of the catalogue, each with its own title, kind, category
// and body (guides with folding sections, reviews with pictures, stories, poems, resource posts
// with download cards and a lottery, posts with a video), in the markup the site's editor writes.
#include <QString>
#include <QStringList>

namespace demo {

enum class ArticleKind { Guide, Review, Story, Poem, Essay, Resource, Video, News, Comic };

struct Article {
  ArticleKind kind;
  qint64 category;      // the category it is filed under
  qint64 alsoCategory;  // a second one, or 0
  int author;           // index into the catalogue's authors
  const char* title;
  // The text, one entry a block: "## " opens a section (a folding section in guides), "> " a
  // quote, "- " a list item, "图" a picture, "剧透 " a hidden line, "下载 title|info|link" a
  // download card, "抽奖" the post's lottery, "二维码" a QR code of the patch post, "视频" the
  // demo clip ("视频 caption" with a caption of its own); anything else is a paragraph.
  QStringList blocks;
};

// Every article, newest first.
const QList<Article>& articles();

// The site HTML of an article's body; pictures and the clip are served from `origin`.
QString articleHtml(qint64 postId, const Article& article, const QString& origin);

}  // namespace demo
