/*
 * Reduces a site post to one hash for telling whether its compared fields have changed. Categories
 * and tags are sorted first, so the same sets listed in another order give the same result.
 */
#include "core/authoring/post_fingerprint.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>

#include "base/json.h"

namespace authoring {

namespace {
// A missing field becomes null and keeps its slot in the hashed array, so later values never shift
// into its place.
Json field(const Json& post, const char* name) {
  if (!post.is_object()) return Json();
  auto it = post.find(name);
  return it == post.end() ? Json() : *it;
}
}  // namespace

QString postFingerprint(const Json& post) {
  std::vector<qint64> categories;
  for (const Json& entry : api::rows(field(post, "categories")))
    categories.push_back(api::number(field(entry, "id")));
  std::sort(categories.begin(), categories.end());
  // Names sort by UTF-16 code units, as the site's other clients do.
  QStringList tags;
  for (const Json& entry : api::rows(field(post, "tags"))) tags << api::text(field(entry, "name"));
  std::sort(tags.begin(), tags.end());

  Json list = Json::array();
  for (const char* name : {"title", "content", "thumb", "status", "created_at"})
    list.push_back(field(post, name));
  Json ids = Json::array();
  for (qint64 id : categories) ids.push_back(id);
  Json names = Json::array();
  for (const QString& name : tags) names.push_back(name.toStdString());
  list.push_back(ids);
  list.push_back(names);
  // By default dump throws on invalid UTF-8; the replace handler substitutes U+FFFD instead.
  // Changing the spacing or the element order here would make every stored baseline differ.
  const std::string text = list.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

}  // namespace authoring
