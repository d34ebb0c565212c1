#pragma once
// The one table that ties a notice kind to its switch, the sources that raise it and the prefix of
// its keys, and the switches of the account's notice preferences read from it.
#include <QList>
#include <QString>
#include <QStringList>

#include "base/json.h"

namespace notice_kinds {

struct Kind {
  QString kind;         // AppNotice kind, also the name of its switch in the preferences
  QStringList sources;  // the polled sources that raise it ("chat:1", "reply", ...)
  QString keyPrefix;    // the NoticeKey form ("reply:" + id, ...)
};
// checkin, dm, chatMention, postReply, commentReply, like.
const QList<Kind>& table();

// The nine switches a user can set: "enabled", the six kinds, "preview" and "system".
const QStringList& preferenceKeys();
bool isPreferenceKey(const QString& key);
// The sources whose cursors a switch owns: its kind's sources, else the key itself.
QStringList sourcesFor(const QString& key);
// Whether any kind that `source` raises is switched on.
bool sourceWanted(const Json& preferences, const QString& source);

// The switch `key` as stored: the kinds and "enabled" are on unless exactly false; "preview" and
// "system" are on only when exactly true.
bool isOn(const Json& preferences, const QString& key);

}  // namespace notice_kinds
