#pragma once
// Comment text as the site stores it (HTML, sticker tokens like [paopao:12], bare picture
// addresses) turned into display HTML for RichContent, and the site's five sticker sets. The text
// sent to the site is never changed; this is for display only.
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>

namespace comment_content {

struct SiteStickerGroup {
  QString key;
  QString label;
  QString extension;
  int count = 0;

  // The site origin, "/images/stickers/", key, "/", n, ".", extension.
  QString url(int n) const;
  // "[key:n]"
  QString token(int n) const;
};

// The five groups, in the composer's tab order.
const QList<SiteStickerGroup>& siteStickerGroups();

// True for an http(s) address with a host, no user information and a picture extension at the end
// of its path (case-insensitive; query and fragment do not count).
bool isCommentImageUrl(const QString& text);

// Display HTML: sticker tokens and bare picture addresses become pictures, line breaks become
// br, site-relative picture sources are resolved against the site origin. Never fails.
QString renderCommentContent(const QString& text);

// What one page of comments may cost: the texts rendered until these are passed; the rest of the
// page shows as plain text. One comment's own parse is bounded by the HTML parser.
inline constexpr qsizetype kPageRenderBytes = 1024 * 1024;         // UTF-16 units of comment text
inline constexpr std::chrono::milliseconds kPageRenderTime{3000};  // from the first text on
// renderCommentContent of each text of one page, in order, within the page's bounds. Slow by
// nature: for a worker thread.
QStringList renderCommentPage(const QStringList& texts);

}  // namespace comment_content
