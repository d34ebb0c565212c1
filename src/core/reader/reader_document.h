#pragma once
// The one conversion of a site post body into the HTML that RichContent shows: the site's
// shortcodes become the client's reader blocks (videos, lotteries, download and external boxes,
// folding sections), unsafe elements go, and the download cards are collected as ResourceBox
// values. Used by the article page, the editor's preview and export, the workbench, the guidance
// check, the dynamic templates and the assistant.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One download card of a post.
struct ResourceBox {
  QString title;  // "资源下载" when the card has no title attribute
  QString info;
  QString time;
  QString from;
  QList<QPair<QString, QString>> links;  // label → address, in card order, labels unique

  // "上传时间：…", "文件来源：…", "文件信息：…", each only when set, one a line.
  QString details() const;
  bool operator==(const ResourceBox&) const = default;
};

class ReaderDocument {
 public:
  ReaderDocument() = default;  // the document of an empty body
  // Never fails: whatever is not recognised stays as it was. With `inlineResources` every download
  // card becomes a download block in the HTML; without it a numbered line stands in its place and
  // the cards are listed by `resources`. Cards past reader::kMaxCards stand as their text.
  static ReaderDocument parse(const QString& body, bool inlineResources = false);

  const QString& html() const { return converted; }
  const QList<ResourceBox>& resources() const { return cards; }

 private:
  QString converted;
  QList<ResourceBox> cards;
};

namespace reader {

// The download cards of one body, at most (no real post comes near it): each card past it reads
// as its text where it stood, so that a body of thousands of cards cannot fill the page with them.
inline constexpr qsizetype kMaxCards = 200;

// Every video and iframe element turned into a video block (an https address any host) or removed.
QString readerVideoMarkup(const QString& text);
// Every well-formed lottery shortcode turned into a lottery block.
QString readerLotteryMarkup(const QString& text);

// The escape of every value written into reader markup: & < > " ' and / as entities.
QString fullEscape(const QString& text);
// The hosts whose [iframe] addresses are played inline.
const QStringList& videoHosts();

}  // namespace reader
