#pragma once
// The room a local draft has in the settings file: every draft lives in the one file, which the
// next start reads only while it stays under its read limit. Measured in the bytes of the file's
// own text (compact UTF-8 JSON), so an editor can tell at each change whether its draft still
// fits, and name the drafts that take the room when it does not.
#include <QList>
#include <QString>

#include "base/json.h"

struct DraftRoom {
  struct Holder {
    QString key;
    QString title;  // the draft's title, empty when it has none
    qint64 bytes = 0;
  };
  // The bytes the draft's record may take in the file; negative when not even an empty one fits.
  qint64 room = 0;
  // The account's other drafts, the largest first.
  QList<Holder> holders;
  // What the drafts of the other accounts on this computer take.
  qint64 otherAccounts = 0;
};

namespace draft_room {

// The bytes `text` takes as a JSON string of the file, its quotes included.
qint64 jsonTextBytes(const QString& text);
// The bytes of a value as the file writes it.
qint64 jsonBytes(const Json& value);
// The room of the draft `key` of `owner` in a file whose text is `fileBytes` long now, the
// settings' drafts section being `drafts`, under a read limit of `limit` bytes.
DraftRoom measure(const Json& drafts, qint64 owner, const QString& key, qint64 fileBytes, qint64 limit);
// The editor's note for a draft of `needed` bytes that the file has no room for.
QString shortText(const DraftRoom& room, qint64 needed);

}  // namespace draft_room
