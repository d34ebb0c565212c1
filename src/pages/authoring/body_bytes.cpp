/*
 * Keeps a running JSON byte count: the head and tail shared by the last measured text and the new
 * one are skipped, and the difference between the two middles is added.
 */
#include "pages/authoring/body_bytes.h"

#include <QStringView>

#include "core/editor/editor_text.h"
#include "core/state/draft_room.h"

namespace {

// Without its quotes.
qint64 bare(QStringView text) { return draft_room::jsonTextBytes(text.toString()) - 2; }

}  // namespace

qint64 BodyBytes::of(const QString& body) {
  if (body.size() == measured.size() && body.constData() == measured.constData()) return bytes;
  qsizetype head = editor_text::commonPrefix(measured, body);
  // Searched only past the head, so the two never overlap: "aa" to "aaa" gives head 2, tail 0.
  qsizetype tail = editor_text::commonSuffix(QStringView(measured).mid(head), QStringView(body).mid(head));
  // A surrogate pair is measured whole: the window never cuts one.
  if (head > 0 && QChar::isHighSurrogate(body[head - 1].unicode())) --head;
  if (tail > 0 && QChar::isLowSurrogate(body[body.size() - tail].unicode())) --tail;
  bytes += bare(QStringView(body).mid(head, body.size() - tail - head)) -
           bare(QStringView(measured).mid(head, measured.size() - tail - head));
  measured = body;
  return bytes;
}
