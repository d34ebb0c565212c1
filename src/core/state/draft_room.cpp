/*
 * Computes how many bytes a draft may occupy in the settings file, and words the note shown when
 * it needs more. The measuring pass walks the drafts by account and key, separates the draft's
 * present size from the others, and takes what else the file holds off the limit. The note is
 * built from that result. Sizes are those of compact UTF-8 JSON, so they are right only while the
 * file is written that way.
 */
#include "core/state/draft_room.h"

#include <algorithm>

#include <QStringList>

namespace draft_room {

namespace {
QString mebibytes(qint64 bytes) {
  // Never "0.0 MiB" for a draft that is there.
  return QString::number(std::max(0.1, double(bytes) / (1024.0 * 1024.0)), 'f', 1) + QStringLiteral(" MiB");
}
}  // namespace

// Counts without building the encoded text. For a"é the sum is 2 for the outer quotes, 1, 2 for
// the escaped quote and 2 for é, so 7.
qint64 jsonTextBytes(const QString& text) {
  qint64 bytes = 2;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      if (c == u'"' || c == u'\\' || c == u'\b' || c == u'\f' || c == u'\n' || c == u'\r' || c == u'\t')
        bytes += 2;
      else if (c < 0x20)
        bytes += 6;  // \u00XX
      else
        bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      bytes += 4;
      // The pair is one character of four bytes, so its second half is skipped.
      ++i;
    } else {
      bytes += 3;  // a lone surrogate is written as U+FFFD
    }
  }
  return bytes;
}

qint64 jsonBytes(const Json& value) {
  return qint64(value.dump(-1, ' ', false, Json::error_handler_t::replace).size());
}

DraftRoom measure(const Json& drafts, qint64 owner, const QString& key, qint64 fileBytes, qint64 limit) {
  DraftRoom out;
  const std::string account = std::to_string(owner);
  const std::string name = key.toStdString();
  qint64 own = 0;
  if (drafts.is_object()) {
    for (auto it = drafts.begin(); it != drafts.end(); ++it) {
      if (!it.value().is_object()) continue;
      for (auto draft = it.value().begin(); draft != it.value().end(); ++draft) {
        const qint64 bytes = jsonBytes(draft.value());
        if (it.key() != account) {
          out.otherAccounts += bytes;
        } else if (draft.key() == name) {
          own = bytes;
        } else {
          out.holders.append({QString::fromStdString(draft.key()),
                              api::text(api::member(draft.value(), "title")).trimmed(), bytes});
        }
      }
    }
  }
  std::stable_sort(out.holders.begin(), out.holders.end(),
                   [](const DraftRoom::Holder& a, const DraftRoom::Holder& b) { return a.bytes > b.bytes; });
  // The key, its colon and a comma; and a little for the account's map when it is new.
  const qint64 entry = jsonTextBytes(key) + 2;
  // A draft already in the file is taken out first, since saving replaces it.
  const qint64 others = fileBytes - (own > 0 ? own + entry : 0);
  // With limit 1000, file 600, own size 100 and key "a", entry is 5 and others 495, leaving 467.
  // The 1 keeps the file strictly below the limit.
  out.room = limit - 1 - others - entry - 32;
  return out;
}

QString shortText(const DraftRoom& room, qint64 needed) {
  QStringList names;
  for (const DraftRoom::Holder& holder : room.holders.mid(0, 3)) {
    const QString title = holder.title.isEmpty() ? QStringLiteral("无标题草稿") : holder.title.left(24);
    names << QStringLiteral("《") + title + QStringLiteral("》") + mebibytes(holder.bytes);
  }
  if (room.holders.size() > 3) names << QStringLiteral("另有 %1 篇").arg(room.holders.size() - 3);
  if (room.otherAccounts > 0) names << QStringLiteral("其他账号的草稿 ") + mebibytes(room.otherAccounts);
  // Negative room counts as zero, so the stated shortage never exceeds the draft's own size.
  QString text = QStringLiteral("本机设置文件最多 8 MiB，这篇草稿还差 %1 放不下。")
                     .arg(mebibytes(needed - std::max<qint64>(room.room, 0)));
  if (!names.isEmpty())
    text += QStringLiteral("占用空间的本机草稿：") + names.join(QStringLiteral("、")) + QStringLiteral("。");
  text += QStringLiteral("请删除不再需要的草稿，或用“打印/导出 HTML”把这篇另存为文件，以免内容丢失。");
  return text;
}

}  // namespace draft_room
