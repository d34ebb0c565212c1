#pragma once
// The site reads and writes of the account: reads go through the browse cache (equal reads at the
// same time share one request), and the answer says beside it whether it is the cached copy and
// whether that copy stands in for a site that cannot be reached.
#include <qcoro/qcorotask.h>
#include <QString>

#include "base/json.h"

// A site read's answer, and where it came from.
struct SiteRead {
  Json answer;
  bool cached = false;   // the browse cache's copy, not a fresh answer
  bool offline = false;  // that copy stands in for a site that cannot be reached
};

class SiteReads {
 public:
  virtual QCoro::Task<SiteRead> siteRead(QString path, Json params = Json()) = 0;
  // The same read with its provenance inside the map, as "_lyrano_cache" and "_lyrano_offline",
  // for the callers that hand the map on.
  virtual QCoro::Task<Json> get(QString path, Json params = Json()) = 0;
  virtual QCoro::Task<Json> post(QString path, Json body) = 0;
  // Reads in the next few seconds skip the fresh-cache shortcut.
  virtual void refreshBrowsing() = 0;

 protected:
  ~SiteReads() = default;
};
