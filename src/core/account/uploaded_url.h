#pragma once
// The picture address in the site's answer to an image upload. Shared by every page that uploads
// pictures to the site (profile, editor, templates); each caller checks the address itself.
#include <QString>

#include "base/json.h"

namespace account {

// The first of data.url, data.link and link that is present and not null, as text; a site-relative
// path ("/...") gets `siteOrigin` in front. Empty when none is present.
QString uploadedUrl(const Json& reply, const QString& siteOrigin);

}  // namespace account
