/*
 * Edits one download card held in `card`, which the setters, the row methods and the preview all
 * share. Opening fills it either blank or from the attributes of a card in the captured body, and
 * that choice, kept in `existing`, decides whether confirming rewrites the old range or inserts a
 * new block. Field changes go through one setter that signals only on a real change, so the
 * preview is recomputed from the same data.
 */
#include "pages/authoring/dialogs/download_card_dialog_state.h"

#include <algorithm>

#include "base/failure.h"
#include "base/spaces.h"

namespace {

const QString unknown = QStringLiteral("未知");

// The number of a "link" + digits attribute, or -1.
qint64 linkNumber(const QString& name) {
  // A bare "link" has no number. "link12" gives 12 and "linkage" gives -1.
  if (!name.startsWith(QLatin1String("link")) || name.size() == 4) return -1;
  for (qsizetype i = 4; i < name.size(); ++i)
    if (name[i] < u'0' || name[i] > u'9') return -1;
  // Digits too large for qint64 make toLongLong() return 0, so such a row sorts among the first.
  return name.mid(4).toLongLong();
}

}  // namespace

// `field` refers into `card`, so row setters must check their index before they form the
// reference.
void DownloadCardDialogState::set(QString& field, const QString& value) {
  if (field == value) return;
  field = value;
  Q_EMIT changed();
}

QVariantList DownloadCardDialogState::rowList() const {
  QVariantList rows;
  for (const auto& link : card.links)
    rows << QVariantMap{{QStringLiteral("name"), link.name}, {QStringLiteral("url"), link.url}};
  return rows;
}

QString DownloadCardDialogState::codeInfo() const {
  QStringList parts;
  // Blank parts are left out, so the separator shows only between two values: code "ab" and
  // password "cd" give "提取：ab / 密码：cd".
  if (!spaces::blank(card.code)) parts << QStringLiteral("提取：") + card.code;
  if (!spaces::blank(card.password)) parts << QStringLiteral("密码：") + card.password;
  return parts.join(QStringLiteral(" / "));
}

QString DownloadCardDialogState::previewTitle() const {
  return spaces::blank(card.title) ? QStringLiteral("忘写标题了啊 Baka!") : card.title;
}

QString DownloadCardDialogState::previewTime() const {
  return QStringLiteral("上传时间　") + (spaces::blank(card.time) ? unknown : card.time);
}

QString DownloadCardDialogState::previewSource() const {
  return QStringLiteral("文件来源　") + (spaces::blank(card.source) ? unknown : card.source);
}

QString DownloadCardDialogState::previewInfo() const {
  QString info = card.existingInfo;
  // Information text, read from a card or typed, hides the code and password; they show only while
  // it is empty.
  if (info.isEmpty()) info = codeInfo();
  return QStringLiteral("文件信息　") + (info.isEmpty() ? unknown : info);
}

QString DownloadCardDialogState::previewLinks() const {
  QStringList names;
  for (const auto& link : card.links) names << (link.name.isEmpty() ? QStringLiteral("下载链接") : link.name);
  return names.join(QStringLiteral("　｜　"));
}

void DownloadCardDialogState::open(const QVariantMap& option) {
  capture();
  card = {};
  // A missing key gives -1, which fails the range test below and means a new card.
  start = option.value(QStringLiteral("start"), -1).toLongLong();
  end = option.value(QStringLiteral("end"), -1).toLongLong();
  existing = false;
  if (start >= 0 && end > start) {
    const auto attributes = editor_templates::cardAttributes(captured().text.mid(start, end - start));
    // A range that yields no attributes is not taken for a card.
    existing = !attributes.empty();
    QList<std::pair<qint64, editor_templates::DownloadLink>> links;
    for (const auto& [name, value] : attributes) {
      if (name == u"title")
        card.title = value;
      else if (name == u"time")
        card.time = value;
      else if (name == u"from")
        card.source = value;
      else if (name == u"info")
        card.existingInfo = value;
      if (const qint64 number = linkNumber(name); number >= 0) {
        // The first bar splits name from address: "Disk|http:x" gives "Disk" and "http:x". Without
        // a bar the whole value is the address and the name stays empty.
        const qsizetype bar = value.indexOf(u'|');
        links.append({number, bar < 0 ? editor_templates::DownloadLink{{}, value}
                                      : editor_templates::DownloadLink{value.left(bar), value.mid(bar + 1)}});
      }
    }
    // Rows follow their numbers, not the attribute order or the text order: link2 comes before
    // link10. The stable sort keeps rows with equal numbers in the order they were read.
    std::stable_sort(links.begin(), links.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& link : links) card.links.append(link.second);
    // The full attribute list goes along to downloadTemplate(), which is how names not handled
    // above can outlive the rewrite.
    card.extraAttributes = attributes;
  }
  // Drops a range that held no card, so no later step can replace that text.
  if (!existing) start = end = -1;
  // The dialog shows at least one row; removeRow() keeps to the same minimum.
  if (card.links.isEmpty()) card.links.append(editor_templates::DownloadLink{});
  setError({});
  Q_EMIT changed();
}

void DownloadCardDialogState::addRow() {
  // The limit stops only adding: a card read from the body may bring more than maxRows rows, and
  // they stay.
  if (!canAddRow()) return;
  card.links.append(editor_templates::DownloadLink{});
  Q_EMIT changed();
}

void DownloadCardDialogState::removeRow(int index) {
  if (card.links.size() < 2 || index < 0 || index >= card.links.size()) return;
  card.links.removeAt(index);
  Q_EMIT changed();
}

void DownloadCardDialogState::setRowName(int index, const QString& value) {
  if (index < 0 || index >= card.links.size()) return;
  set(card.links[index].name, value);
}

void DownloadCardDialogState::setRowUrl(int index, const QString& value) {
  if (index < 0 || index >= card.links.size()) return;
  set(card.links[index].url, value);
}

QString DownloadCardDialogState::addRapidLink(int index, const QString& text, bool aliyun) {
  try {
    const QString link = editor_templates::rapidDownloadLink(text, aliyun);
    setRowUrl(index, link);
    return {};
  } catch (const FormatError& refusal) {
    return refusal.message();
  }
}

void DownloadCardDialogState::confirm() {
  QString block;
  if (!attempt([&] { block = editor_templates::downloadTemplate(card); })) return;
  setError({});
  close();
  // A rewrite does not fall back to inserting: if the body changed meanwhile, the old card stays
  // and no second one appears.
  if (existing) {
    replaceIfUnchanged(start, end, block);
    return;
  }
  insertResult(block, true);
}
