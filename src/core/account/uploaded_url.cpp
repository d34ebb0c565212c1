/*
 * Reads the picture address out of an upload reply, trying the nested "data" object before the
 * reply's own "link".
 */
#include "core/account/uploaded_url.h"

#include "core/net/api.h"

namespace account {

QString uploadedUrl(const Json& reply, const QString& siteOrigin) {
  // "data" is looked up only after contains(), since a const JSON object must not be indexed by an
  // absent key.
  const Json data = api::object(reply.is_object() && reply.contains("data") ? reply["data"] : Json());
  const Json answer = api::object(reply);
  QString address;
  // The first member that is there wins, even when it is empty.
  if (data.contains("url") && !data["url"].is_null()) {
    address = api::text(data["url"]);
  } else if (data.contains("link") && !data["link"].is_null()) {
    address = api::text(data["link"]);
  } else if (answer.contains("link") && !answer["link"].is_null()) {
    address = api::text(answer["link"]);
  }
  // Plain concatenation, so `siteOrigin` has to come without a trailing slash.
  if (address.startsWith(QLatin1Char('/'))) address = siteOrigin + address;
  return address;
}

}  // namespace account
