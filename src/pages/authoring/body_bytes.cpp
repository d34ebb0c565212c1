#include "pages/authoring/body_bytes.h"

#include <QStringView>
#include <algorithm>
#include <cstring>

#include "core/state/draft_room.h"

namespace {

// The units two texts share at their start, compared a block at a time.
qsizetype commonPrefix(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  constexpr qsizetype block = 2048;
  qsizetype at = 0;
  while (at + block <= n && std::memcmp(a.data() + at, b.data() + at, block * sizeof(QChar)) == 0)
    at += block;
  while (at < n && a[at] == b[at]) ++at;
  return at;
}

qsizetype commonSuffix(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  constexpr qsizetype block = 2048;
  qsizetype at = 0;
  while (at + block <= n && std::memcmp(a.data() + a.size() - at - block, b.data() + b.size() - at - block,
                                        block * sizeof(QChar)) == 0)
    at += block;
  while (at < n && a[a.size() - 1 - at] == b[b.size() - 1 - at]) ++at;
  return at;
}

// Without its quotes.
qint64 bare(QStringView text) { return draft_room::jsonTextBytes(text.toString()) - 2; }

}  // namespace

qint64 BodyBytes::of(const QString& body) {
  if (body.size() == measured.size() && body.constData() == measured.constData()) return bytes;
  qsizetype head = commonPrefix(measured, body);
  qsizetype tail = commonSuffix(QStringView(measured).mid(head), QStringView(body).mid(head));
  // A surrogate pair is measured whole: the window never cuts one.
  if (head > 0 && QChar::isHighSurrogate(body[head - 1].unicode())) --head;
  if (tail > 0 && QChar::isLowSurrogate(body[body.size() - tail].unicode())) --tail;
  bytes += bare(QStringView(body).mid(head, body.size() - tail - head)) -
           bare(QStringView(measured).mid(head, measured.size() - tail - head));
  measured = body;
  return bytes;
}
