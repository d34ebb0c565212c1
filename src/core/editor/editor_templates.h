#pragma once
// The two site shortcodes the client writes itself: the download card
// ("[dlbox title=… time=… info=… from=… link1=…][/dlbox]") and the external-content block
// ("[iframe]url[/iframe]"). Each builder returns the complete block text or throws FormatError
// with the message to show.
#include <QList>
#include <QPair>
#include <QString>
#include <utility>
#include <vector>

namespace editor_templates {

// The web origins of the two cloud drives whose quick-transfer links the editor writes.
inline constexpr char kAliyunDriveOrigin[] = "https://www.aliyundrive.com";
inline constexpr char kBaiduNetdiskOrigin[] = "https://pan.baidu.com";

struct DownloadLink {
  QString name;
  QString url;
};
// Attributes of an edited card carried over in their order (name, value).
using Attributes = std::vector<std::pair<QString, QString>>;

struct DownloadCard {
  QString code;  // share code ("提取：")
  QList<DownloadLink> links;
  QString password;  // archive password ("密码：")
  QString title;
  QString existingInfo;  // the information of an edited card, used when not empty
  Attributes extraAttributes;
  QString source;  // "from"
  QString time;
};

QString downloadTemplate(const DownloadCard& card);
// A value for a shortcode attribute: "[" and "]" as "【" and "】", then "&" and the double quote
// escaped. FormatError "字段不能包含换行" for a line break.
QString shortcodeAttribute(const QString& value);
QString externalTemplate(const QString& url);
// A cloud drive's address carrying the quick-transfer text (base64 of its UTF-8) in its fragment.
QString rapidDownloadLink(const QString& text, bool aliyun);

// The attributes of a card's opening "[dlbox …]", read as an HTML parser reads an element's
// attributes (quoted values unescaped); empty when `markup` is not a card.
Attributes cardAttributes(const QString& markup);

}  // namespace editor_templates
