#pragma once
// The site profiles the feeds and people lists have seen, by user id: at most `cap` of them, the
// oldest entry dropped first; storing a profile again makes it the newest.
#include <QHash>
#include <QList>
#include <optional>

#include "base/json.h"

class SiteProfiles {
 public:
  static constexpr qsizetype cap = 500;

  void insert(qint64 id, Json profile);
  std::optional<Json> value(qint64 id) const;
  bool contains(qint64 id) const { return entries.contains(id); }
  void clear();
  qsizetype size() const { return entries.size(); }
  bool isEmpty() const { return entries.isEmpty(); }

 private:
  QHash<qint64, Json> entries;
  QList<qint64> order;  // oldest first
};
