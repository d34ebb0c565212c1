/*
 * Takes an address and writes it as an external-content block. Opening on a range of the body
 * reads the address back out of an existing block, and confirming then replaces that range; with
 * no range it inserts at the selection.
 */
#include "pages/authoring/dialogs/external_link_dialog_state.h"

#include "core/editor/editor_templates.h"

void ExternalLinkDialogState::setUrl(const QString& value) {
  if (address == value) return;
  address = value;
  Q_EMIT changed();
}

QStringList ExternalLinkDialogState::kinds() {
  return {"Youtube",      "Bilibili视频",
          "Bilibili直播", "Twitch视频",
          "Twitch直播",   "Twitcasting直播",
          "斗鱼直播",     "网络视频（mp4、webm）",
          "Mixcloud",     "AppleMusic",
          "网易云音乐",   "SoundCloud",
          "chobit",       "网络音频（wav、mp3、ogg）",
          "Steam",        "TapTap",
          "Twitter",      "Facebook",
          "Pixiv",        "Imgur",
          "Streamja"};
}

void ExternalLinkDialogState::open(const QVariantMap& option) {
  capture();
  // Missing keys give -1, which both range tests here read as a new block.
  start = option.value(QStringLiteral("start"), -1).toLongLong();
  end = option.value(QStringLiteral("end"), -1).toLongLong();
  address.clear();
  if (start >= 0 && end > start) {
    static const QString opening = QStringLiteral("[iframe]"), closing = QStringLiteral("[/iframe]");
    QString block = captured().text.mid(start, end - start);
    // Both tags must be present, else the address stays empty. "[iframe]abc[/iframe]" has 20
    // characters; taking off 8 and 9 leaves "abc".
    if (block.startsWith(opening) && block.endsWith(closing))
      address = block.mid(opening.size(), block.size() - opening.size() - closing.size());
  }
  setError({});
  Q_EMIT changed();
}

void ExternalLinkDialogState::confirm() {
  QString block;
  if (!attempt([&] { block = editor_templates::externalTemplate(address); })) return;
  setError({});
  close();
  // If the body changed meanwhile, the old block stays as it is and no second one is inserted.
  if (start >= 0 && end > start) {
    replaceIfUnchanged(start, end, block);
    return;
  }
  insertResult(block, true);
}
