/*
 * Keeps a submission task as one JSON object and changes it step by step. A chat message fills
 * "fields" with links, labelled texts and the purchase flag; the source links it adds come back
 * from unfetchedSourceLinks until a page is merged by absorbDynamicSource or an error is stored by
 * recordSourceFailure. dynamicMissing then compares the task with the template copied into it.
 * Links are matched between "source_urls", "sources" and "source_failures" by exact text, so an
 * address must be passed on unchanged.
 */
#include "core/templates/dynamic_task.h"

#include <QSet>
#include <QUrl>
#include <algorithm>

#include "base/iso_time.h"
#include "base/regex.h"
#include "core/ai/ai_services.h"
#include "core/config/deployment.h"
#include "core/html/dom.h"
#include "core/net/api.h"
#include "core/templates/template_neighbours.h"

namespace dynamic_templates {

namespace {

QString now() { return iso_time::utcText(QDateTime::currentDateTimeUtc()); }

// Lower-cased because storeHost compares it with a lower-cased host.
QString publicWebHost(const char* key, const char* fallback) {
  return deployment::current()
      .publicWeb.value(QString::fromLatin1(key), QString::fromLatin1(fallback))
      .toLower();
}

QString withoutWww(const QString& host) {
  return host.startsWith(QStringLiteral("www.")) ? host.mid(4) : host;
}

bool storeHost(const QString& link) {
  const QString host = withoutWww(QUrl(link).host().toLower());
  if (host.isEmpty()) return false;
  return host == withoutWww(publicWebHost("steam_store_host", "store.steampowered.com")) ||
         host == withoutWww(publicWebHost("dlsite_host", "www.dlsite.com"));
}

// A list value of the task read as texts; present but not a list is a type error.
QStringList textList(const Json& map, const char* key) {
  const Json& value = api::member(map, key);
  if (value.is_null()) return {};
  if (!value.is_array()) throw std::invalid_argument(std::string(key) + " must be a list");
  QStringList texts;
  for (const auto& entry : value)
    if (entry.is_string()) texts.append(QString::fromStdString(entry.get<std::string>()));
  return texts;
}

Json textArray(const QStringList& texts) {
  Json list = Json::array();
  for (const auto& text : texts) list.push_back(utf8(text));
  return list;
}

QString fieldText(const Json& fields, const char* key) { return qtext(api::member(fields, key)); }

}  // namespace

QList<MessageLink> messageLinks(const QString& text) {
  // Besides spaces, quotes and angle brackets, Chinese punctuation ends a link, since such text
  // often follows an address without a space.
  static const Regex link(QStringLiteral("(?:https?://|magnet:\\?)[^\\s<>\"'，。；）】]+"),
                          QStringLiteral("g"));
  // ASCII punctuation may belong inside an address, so it is removed only from the end: "/x?a=1)."
  // becomes "/x?a=1".
  static const Regex tail(QStringLiteral("[)\\],;.!?]+$"));
  QList<MessageLink> links;
  QSet<QString> seen;
  for (const auto& m : link.matchAll(text)) {
    const QString url = tail.replace(m.text(), QString(), false);
    // The repeat test follows the trimming, so the same address with and without a closing full
    // stop counts once.
    if (url.isEmpty() || !api::safeExternal(url) || seen.contains(url)) continue;
    seen.insert(url);
    links.append({url, m.start()});
  }
  return links;
}

QString dlsiteWorkUrl(const QString& id) {
  const QString origin = deployment::current().publicWeb.value(QStringLiteral("dlsite_origin"),
                                                               QStringLiteral("https://www.dlsite.com"));
  return origin + QStringLiteral("/maniax/work/=/product_id/") + id + QStringLiteral(".html");
}

// scheme must be given in lower case, as the address's own scheme is lowered before the
// comparison.
bool openableWithScheme(const QString& address, const QString& scheme) {
  return api::safeExternal(address) && QUrl(address).scheme().toLower() == scheme;
}

QStringList sourceUrls(const Json& task) { return textList(api::member(task, "fields"), "source_urls"); }

// The task holds its own copy of the template, so later changes to the template list do not reach
// a task already begun. The purchase flag starts as false, which keeps the extra proof requirement
// off until a message sets it.
Json newDynamicTask(const DynamicTemplate& from) {
  const QString time = now();
  Json task = Json::object();
  task["id"] = utf8(api::nonce());
  task["template"] = from.json();
  task["fields"] = Json::object({{"purchased", false}});
  task["sources"] = Json::array();
  task["category_ids"] = Json::array();
  task["status"] = "collecting";
  task["created_at"] = utf8(time);
  task["updated_at"] = utf8(time);
  task["post_id"] = 0;
  return task;
}

// Scores run in both directions: message pieces sought in the template's words, then template
// words sought in the message. For the starter "游戏分享" with aliases "游戏分享 游戏", the message "分享 游戏"
// scores 10 + 10 for its pieces and 2 for the alias "游戏", 22 in all. Templates scoring 0 are left
// out.
QList<DynamicTemplate> matchDynamicTemplates(const QList<DynamicTemplate>& templates,
                                             const QString& message) {
  static const Regex separators(QStringLiteral("[\\s，。！、]+"), QStringLiteral("g"));
  static const Regex blanks(QStringLiteral("\\s+"), QStringLiteral("g"));
  const QString lower = message.toLower();
  QStringList tokens;
  {
    // Collects the pieces between separators; the check after the loop takes the last piece, and
    // adjacent or leading separators yield no empty token, which would match every template.
    qsizetype from = 0;
    for (const auto& m : separators.matchAll(lower)) {
      if (m.start() > from) tokens.append(lower.mid(from, m.start() - from));
      from = m.end();
    }
    if (from < lower.size()) tokens.append(lower.mid(from));
  }
  QList<QPair<int, qsizetype>> scored;
  for (qsizetype i = 0; i < templates.size(); ++i) {
    const DynamicTemplate& t = templates[i];
    const QString aliases = qtext(api::member(t.json(), "aliases"));
    const QString haystack =
        (t.name() + u' ' + aliases + u' ' + labelOf(dynamicKindLabels(), t.kind())).toLower();
    int score = 0;
    for (const auto& token : tokens)
      if (haystack.contains(token)) score += 10;
    QStringList words{t.name()};
    qsizetype from = 0;
    for (const auto& m : blanks.matchAll(aliases)) {
      if (m.start() > from) words.append(aliases.mid(from, m.start() - from));
      from = m.end();
    }
    if (from < aliases.size()) words.append(aliases.mid(from));
    // This direction finds names in text written without spaces: "我想发游戏分享" is one token that no
    // template contains, yet the name, the equal alias and "游戏" add 4 + 4 + 2. Words of one
    // character are skipped as too common.
    for (const auto& word : words)
      if (word.size() >= 2 && lower.contains(word.toLower())) score += int(word.size());
    if (score > 0) scored.append({score, i});
  }
  // A stable sort leaves templates with equal scores in the order of the given list, which also
  // decides who falls outside the first five.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<DynamicTemplate> best;
  for (const auto& [score, index] : scored) {
    if (best.size() == 5) break;
    best.append(templates[index]);
  }
  return best;
}

bool dynamicDownloadUrl(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) return false;
  // Tested before the host, because a magnet link has none and would be refused below.
  if (url.scheme().toLower() == u"magnet") return true;
  // Aliyun Drive, MEGA, 123pan and OneDrive two names each, Lanzou three, Baidu Netdisk, Quark,
  // Google Drive, 115, UC Drive and Xunlei one each.
  static const QStringList hosts =
      QStringLiteral(
          "aliyundrive.com alipan.com mega.nz mega.io 123pan.com 123pan.cn "
          "onedrive.live.com 1drv.ms lanzou.com lanzoux.com lanzoui.com pan.baidu.com "
          "pan.quark.cn drive.google.com 115.com drive.uc.cn pan.xunlei.com")
          .split(u' ');

  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  return std::any_of(hosts.begin(), hosts.end(),
                     [&](const QString& h) { return host == h || host.endsWith(u'.' + h); });
}

// Works on a copy of "fields" and writes it back at the end, so a type error thrown by a malformed
// list leaves the task as it was. Links are sorted first, then DLsite ids, labelled lines and the
// purchase flag; later messages add links but overwrite single values.
QStringList absorbDynamicMessage(Json& task, const QString& message) {
  Json fields = api::object(api::member(task, "fields"));
  QStringList acks;
  // Several links of one kind in a message produce one acknowledgement.
  const auto ack = [&acks](const QString& text) {
    if (!acks.contains(text)) acks.append(text);
  };

  const QList<MessageLink> links = messageLinks(message);
  QStringList sources = textList(fields, "source_urls");
  sources.removeDuplicates();
  Json downloads = api::rows(api::member(fields, "downloads"));
  const Json materials = api::rows(neighbours().splitDownloadMaterial(message));

  static const Regex sourceWord(QStringLiteral("来源|作品链接|官网|Steam|DLsite"), QStringLiteral("i"));
  static const Regex downloadLabel(QStringLiteral("(?:下载链接|网盘链接)\\s*[:：]"));
  static const Regex image(QStringLiteral("\\.(?:png|jpe?g|webp|gif)(?:[?#]|$)"), QStringLiteral("i"));
  for (const MessageLink& link : links) {
    const qsizetype lineStart = message.lastIndexOf(u'\n', link.start - 1) + 1;
    const QString prefix = message.mid(lineStart, link.start - lineStart);
    // A store host or a source word wins even over a known download host. Otherwise a link is a
    // download if its host is known or a download label precedes it; an unlabelled link to an
    // unknown host becomes a source.
    const bool isSource = storeHost(link.url) || sourceWord.test(prefix) ||
                          (!dynamicDownloadUrl(link.url) && !downloadLabel.test(prefix));
    if (isSource) {
      // A picture link counts as cover or proof only when the text before it says so, and then
      // replaces the earlier one. If both words occur, proof wins; a picture without either word
      // is listed as an ordinary source.
      const bool imageField = image.test(link.url) && (prefix.contains(QStringLiteral("封面")) ||
                                                       prefix.contains(QStringLiteral("证明")) ||
                                                       prefix.contains(QStringLiteral("證明")));
      if (imageField) {
        const bool proof = prefix.contains(QStringLiteral("证明")) || prefix.contains(QStringLiteral("證明"));
        const QString key = proof ? QStringLiteral("proof") : QStringLiteral("cover");
        fields[utf8(key)] = utf8(link.url);
        ack(QStringLiteral("已记录") + labelOf(dynamicFieldLabels(), key));
      } else if (!sources.contains(link.url)) {
        sources.append(link.url);
        ack(QStringLiteral("已记录作品来源"));
      }
      continue;
    }
    // A link already listed keeps its row, with any name, code and password it has; the message
    // does not update them.
    const bool known = std::any_of(downloads.begin(), downloads.end(), [&](const Json& row) {
      return qtext(api::member(row, "url")) == link.url;
    });
    if (known) continue;
    Json row = Json::object({{"url", utf8(link.url)}, {"name", ""}, {"code", ""}, {"password", ""}});
    const auto material = std::find_if(materials.begin(), materials.end(), [&](const Json& m) {
      return qtext(api::member(m, "url")) == link.url;
    });
    // The name falls back from the split material to the host, and then to a fixed word, which
    // magnet links need because they have no host.
    QString name = material != materials.end() ? qtext(api::member(*material, "name")) : QString();
    if (name.isEmpty()) name = QUrl(link.url).host();
    if (name.isEmpty()) name = QStringLiteral("下载");
    row["name"] = utf8(name);
    if (material != materials.end()) {
      row["code"] = utf8(qtext(api::member(*material, "code")));
      row["password"] = utf8(qtext(api::member(*material, "password")));
    }
    downloads.push_back(row);
    ack(QStringLiteral("已记录下载链接"));
  }

  // Runs after the links, so a store address just added already covers its id. Addresses are
  // upper-cased for the search, which lets an id written there in lower case count as present.
  for (const QString& id : neighbours().dlsiteIds({message})) {
    const bool present = std::any_of(sources.begin(), sources.end(),
                                     [&](const QString& s) { return s.toUpper().contains(id); });
    if (present) continue;
    sources.append(dlsiteWorkUrl(id));
    ack(QStringLiteral("已根据 ") + id + QStringLiteral(" 添加 DLsite 来源"));
  }
  fields["source_urls"] = textArray(sources);
  fields["downloads"] = downloads;

  struct Labelled {
    const char* key;
    QString label;
    Regex line;
  };
  // "^" is only the start of the message; a line break stands for the other line starts.
  const auto labelledLine = [](const char* words) {
    return Regex(QStringLiteral("(?:^|\\n)\\s*(?:") + QString::fromUtf8(words) +
                 QStringLiteral(")\\s*[:：]\\s*(.+)"));
  };
  static const QList<Labelled> labelled = {
      {"title", labelOf(dynamicFieldLabels(), QStringLiteral("title")),
       labelledLine("作品名|作品名称|原标题|标题")},
      {"description", labelOf(dynamicFieldLabels(), QStringLiteral("description")),
       labelledLine("作品介绍|简介|介绍|正文")},
      {"code", labelOf(dynamicFieldLabels(), QStringLiteral("code")), labelledLine("提取码|提取碼")},
      {"password", labelOf(dynamicFieldLabels(), QStringLiteral("password")),
       labelledLine("解压密码|解壓密碼")},
      {"tags", QStringLiteral("标签"), labelledLine("标签|標籤")},
  };
  // The first matching line for a key is taken, and it replaces the stored value. "提取码：abcd" sets
  // the task-wide "code" to "abcd", apart from the code kept in a download row.
  for (const auto& entry : labelled) {
    const auto m = entry.line.match(message);
    if (!m) continue;
    fields[entry.key] = utf8(m->captured(1).trimmed());
    ack(QStringLiteral("已更新") + entry.label);
  }

  static const Regex notPurchased(QStringLiteral("非自购|不是自购|不是自購|转载|轉載"));
  static const Regex purchased(QStringLiteral("自购|自購"));
  // The negative wording must be tested first, since "非自购" itself contains "自购" and would
  // otherwise set the flag to true. A message with neither leaves the flag alone.
  if (notPurchased.test(message)) {
    fields["purchased"] = false;
    ack(QStringLiteral("已设为非自购"));
  } else if (purchased.test(message)) {
    fields["purchased"] = true;
    ack(QStringLiteral("已设为自购"));
  }

  task["fields"] = fields;
  // Any message, even one in which nothing was recognised, returns the task to collecting and
  // renews its time.
  task["status"] = "collecting";
  task["updated_at"] = utf8(now());
  return acks;
}

// A page fetched again replaces the entry with the same address instead of adding a second. Its
// title and cover fill empty fields only, so values given by the user or by an earlier source
// stay.
void absorbDynamicSource(Json& task, const Json& source, const CategorySuggestion& suggest) {
  Json sources = api::rows(api::member(task, "sources"));
  const QString url = qtext(api::member(source, "url"));
  auto same = std::find_if(sources.begin(), sources.end(),
                           [&](const Json& s) { return qtext(api::member(s, "url")) == url; });
  if (same != sources.end())
    *same = source;
  else
    sources.push_back(source);
  task["sources"] = sources;

  Json fields = api::object(api::member(task, "fields"));
  if (fieldText(fields, "title").isEmpty() && !qtext(api::member(source, "title")).isEmpty())
    fields["title"] = utf8(qtext(api::member(source, "title")));
  const QString cover = qtext(api::member(source, "cover"));
  if (fieldText(fields, "cover").isEmpty() && api::safeExternal(cover)) fields["cover"] = utf8(cover);
  task["fields"] = fields;

  const Json& categories = api::member(task, "category_ids");
  if (!categories.is_null() && !categories.is_array())
    throw std::invalid_argument("category_ids must be a list");
  // A suggestion is made only while no category is chosen. The constructor validates the stored
  // template again, so a damaged one throws here.
  if (categories.is_null() || categories.empty()) {
    const DynamicTemplate from(api::member(task, "template"));
    Json ids = Json::array();
    // Calling an empty std::function would throw; without a suggestion the list is simply left
    // empty.
    if (suggest)
      for (qint64 id : suggest(from.kind())) ids.push_back(id);
    task["category_ids"] = ids;
  }
}

// The post's own title and thumbnail replace whatever the parser put under those keys, and "url"
// becomes the given address, so unfetchedSourceLinks recognises the link as fetched.
Json dynamicPageSource(const Json& sitePost, const QString& address) {
  Json source = ai::services().parseSourceDocument(qtext(api::member(sitePost, "content")), address);
  if (!source.is_object()) source = Json::object();
  source["title"] = utf8(qtext(api::member(sitePost, "title")));
  source["cover"] = utf8(qtext(api::member(sitePost, "thumb")));
  source["url"] = utf8(address);
  return source;
}

QString dynamicPlain(const QString& html) {
  if (html.isEmpty()) return {};
  return html::parseFragment(html)->textContent();
}

// Returns the keys still unmet, in the template's order. Proof is appended when the template asks
// for it on purchase and the flag is a true boolean, unless it is already required.
QStringList dynamicMissing(const Json& task) {
  const DynamicTemplate from(api::member(task, "template"));
  const Json fields = api::object(api::member(task, "fields"));
  QStringList keys = from.required();
  const Json& purchased = api::member(fields, "purchased");
  if (from.proofWhenPurchased() && purchased.is_boolean() && purchased.get<bool>() &&
      !keys.contains(u"proof"))
    keys.append(QStringLiteral("proof"));

  // Says whether one key is met. "source", "download", "category" and "description" have rules of
  // their own because their data is a list or can come from several places; the rest are single
  // texts in "fields".
  const auto supplied = [&](const QString& key) {
    if (key == u"source") {
      const QStringList urls = textList(fields, "source_urls");
      return std::any_of(urls.begin(), urls.end(),
                         [](const QString& u) { return openableWithScheme(u, QStringLiteral("https")); });
    }
    // One usable address is enough and no scheme is demanded, unlike the source, cover and proof,
    // which must be https.
    if (key == u"download") {
      const Json rows = api::rows(api::member(fields, "downloads"));
      return std::any_of(rows.begin(), rows.end(),
                         [](const Json& r) { return api::safeExternal(qtext(api::member(r, "url"))); });
    }
    if (key == u"category") {
      const Json& ids = api::member(task, "category_ids");
      if (!ids.is_null() && !ids.is_array()) throw std::invalid_argument("category_ids must be a list");
      return ids.is_array() && !ids.empty();
    }
    // Typed text, a written body with visible text, or a source with text or blocks each suffice.
    // A body of tags and spaces alone does not count, as dynamicPlain drops the markup.
    if (key == u"description") {
      if (!fieldText(fields, "description").trimmed().isEmpty()) return true;
      if (!dynamicPlain(fieldText(fields, "body_html")).trimmed().isEmpty()) return true;
      const Json sources = api::rows(api::member(task, "sources"));
      return std::any_of(sources.begin(), sources.end(), [](const Json& s) {
        const Json& blocks = api::member(s, "blocks");
        return !qtext(api::member(s, "text")).trimmed().isEmpty() || (blocks.is_array() && !blocks.empty());
      });
    }
    if (key == u"cover" || key == u"proof")
      return openableWithScheme(fieldText(fields, key.toUtf8().constData()), QStringLiteral("https"));
    return !fieldText(fields, key.toUtf8().constData()).trimmed().isEmpty();
  };
  QStringList missing;
  for (const auto& key : keys)
    if (!supplied(key)) missing.append(key);
  return missing;
}

// A recorded failure removes a link from the result just as a fetched source does, so it is not
// offered again while that record stands.
QStringList unfetchedSourceLinks(const Json& task) {
  QSet<QString> fetched;
  for (const auto& source : api::rows(api::member(task, "sources")))
    fetched.insert(qtext(api::member(source, "url")));
  const Json failures = api::object(api::member(task, "source_failures"));
  QStringList pending;
  for (const auto& link : sourceUrls(task))
    if (!fetched.contains(link) && !failures.contains(utf8(link)) && !pending.contains(link))
      pending.append(link);
  return pending;
}

// A new message for the same link replaces the old one. If the link has meanwhile left
// "source_urls", its failure is dropped again by the filter below.
void recordSourceFailure(Json& task, const QString& link, const QString& message) {
  Json failures = api::object(api::member(task, "source_failures"));
  failures[utf8(link)] = utf8(message);
  // Only links still listed are worth remembering; the map never outgrows the list.
  const QStringList listed = sourceUrls(task);
  Json kept = Json::object();
  for (auto it = failures.begin(); it != failures.end(); ++it)
    if (listed.contains(QString::fromStdString(it.key()))) kept[it.key()] = it.value();
  task["source_failures"] = kept;
}

}  // namespace dynamic_templates
