/*
 * Works on a snapshot of the body that open() takes, so open() must run before confirm() or
 * removeLink(). It also picks the mode: a web image, the link found at the selection, or a new
 * link. The two field setters only change what confirm() reads, and writing goes ahead only while
 * the editor's content still equals the snapshot.
 */
#include "pages/authoring/dialogs/link_dialog_state.h"

#include <QUrl>

#include "base/failure.h"
#include "base/spaces.h"
#include "core/editor/editor_hints.h"
#include "core/html/dom.h"
#include "core/net/api.h"

namespace {

const QString bodyChanged = QStringLiteral("正文已变化，请重新选择链接");

// What the visual view shows of a piece of source.
QString visibleText(const QString& source) {
  try {
    return html::parseFragment(source)->textContent();
  } catch (...) {
    // Source that fails to parse counts as having no visible text, so open() falls back to its
    // placeholder.
    return {};
  }
}

}  // namespace

QString LinkDialogState::heading() const {
  if (forImage) return QStringLiteral("插入网络图片");
  return link ? QStringLiteral("编辑链接") : QStringLiteral("插入链接");
}

void LinkDialogState::setText(const QString& value) {
  if (shownText == value) return;
  shownText = value;
  Q_EMIT changed();
}

void LinkDialogState::setAddress(const QString& value) {
  if (addressText == value) return;
  addressText = value;
  Q_EMIT changed();
}

void LinkDialogState::open(bool image) {
  forImage = image;
  capture();
  const bool visualMode = editor() && !editor()->htmlMode();
  // Cleared on each opening, since a link left from the last one would turn an insertion into an
  // edit.
  link.reset();
  if (!image && visualMode) link = EditorLink::at(captured().text, captured().start, captured().end);
  QString prefill;
  if (link) {
    prefill = link->text;
  } else if (visualMode && captured().end > captured().start) {
    prefill = visibleText(selectedSource());
  }
  if (prefill.isEmpty()) prefill = QStringLiteral("链接文字");
  shownText = prefill;
  addressText = link ? link->href : QString();
  setError({});
  Q_EMIT changed();
}

void LinkDialogState::confirm() {
  const QString address = spaces::trimmed(addressText);
  if (!api::safeExternal(address)) return setError(QStringLiteral("请输入有效链接"));
  if (forImage) {
    const QString scheme = QUrl(address).scheme().toLower();
    // Images take only http and https on top of the shared address check; their text may stay
    // empty.
    if (scheme != u"http" && scheme != u"https") return setError(QStringLiteral("请输入有效链接"));
  } else if (shownText.isEmpty()) {
    return setError(QStringLiteral("请输入链接文字"));
  }
  setError({});
  close();
  if (!editor()) return;
  // The updated link is built from the snapshot's whole text, so writing it over a changed body
  // would lose the newer edits.
  if (editor()->content() != captured().text) return message(bodyChanged);
  if (link) return applySource(link->update(captured().text, shownText, address));
  insertResult(forImage ? editor_hints::webImageMarkup(address, shownText)
                        : editor_hints::linkMarkup(address, shownText),
               false);
}

void LinkDialogState::removeLink() {
  if (!link) return;
  close();
  if (!editor()) return;
  if (editor()->content() != captured().text) return message(bodyChanged);
  applySource(link->update(captured().text, link->text, link->href, true));
}

void LinkDialogState::applySource(const QString& source) {
  editor()->applyEdit(BodyEdit{source, link->start, link->start});
}
