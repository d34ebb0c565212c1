/*
 * Applies a JSON rule set to a prepared post: it guesses the kind of work, maps category paths to
 * ids, composes titles and collects findings. The rules are decoded once into an object that the
 * const operations only read, and a list an operation needs but cannot find raises FormatError at
 * that point, not at loading. The check flattens the category tree into entries carrying parent
 * and root ids, strips code samples from the HTML, and then runs its tests on what is left.
 * Findings are gathered rather than stopping at the first, and the report adds the manual checks
 * to them.
 */
#include "core/submission/submission_guidance.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>

#include "base/code_points.h"
#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/html/dom.h"
#include "core/reader/reader_document.h"
#include "core/submission/category_path.h"
#include "core/submission/store_hosts.h"

namespace {

std::string utf8(const QString &text) { return text.toStdString(); }

[[noreturn]] void brokenRules() { throw FormatError(QStringLiteral("投稿规范文件内容不完整，无法检查")); }

// The asset's text, read once per path.
QString assetText(const QString &path) {
  // Entries are never dropped, so a file changed on disk keeps its first text for the life of the
  // process. A failed open throws before the insert, and the next call tries again.
  static QHash<QString, QString> cache;
  if (const auto it = cache.constFind(path); it != cache.constEnd()) return *it;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FormatError(QStringLiteral("投稿规范文件无法读取"));
  const QString text = QString::fromUtf8(file.readAll());
  cache.insert(path, text);
  return text;
}

// Applied to both sides of a comparison, so that "其它 游戏" and "其他游戏" name the same category.
QString canonicalName(const QString &name) {
  QString out = name;
  out.replace(QStringLiteral("其它"), QStringLiteral("其他"));
  out.erase(std::remove_if(out.begin(), out.end(), spaces::isSpace), out.end());
  return out;
}

// Strict integer form of an id for resolution: a number, or a text that parses
// as one.
std::optional<qint64> strictId(const Json &node) {
  // A text id must parse as a whole: " 12 " gives 12, while "12a" gives nothing.
  const Json &id = api::member(node, "id");
  if (id.is_number()) return category_tree::nodeId(node);
  if (id.is_string()) {
    bool ok = false;
    const qint64 value = QString::fromStdString(id.get<std::string>()).trimmed().toLongLong(&ok, 10);
    if (ok) return value;
  }
  return std::nullopt;
}

std::optional<QUrl> address(const QString &text) { return store_hosts::parse(text); }

// QChar::isDigit accepts decimal digits of other scripts, such as full-width "３", but not the
// numeral "三".
bool hasDecimalDigit(const QString &text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

QString SubmissionGuidance::assetPath() {
  return QStringLiteral(":/Lyrano/App/assets/submission-guidance.json");
}

SubmissionGuidance SubmissionGuidance::fromFile(const QString &path) {
  const QByteArray text = assetText(path).toUtf8();
  // With exceptions switched off, a syntax error comes back as a discarded value, which is turned
  // into FormatError below. Valid JSON that is not an object passes here and becomes empty rules
  // in the constructor.
  Json decoded = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (decoded.is_discarded()) throw FormatError(QStringLiteral("投稿规范文件格式错误"));
  return SubmissionGuidance(std::move(decoded));
}

QCoro::Task<SubmissionGuidance> SubmissionGuidance::load() { co_return fromFile(assetPath()); }

SubmissionGuidance::SubmissionGuidance(Json rules)
    : data(rules.is_object() ? std::move(rules) : Json::object()) {}

// Gate for the lists an operation cannot do without: a missing key and a wrong type both end in
// FormatError.
const Json &SubmissionGuidance::list(const char *key) const {
  const Json &value = api::member(data, key);
  if (!value.is_array()) brokenRules();
  return value;
}

// Tolerant on purpose of use by guess(): a missing list gives an empty array and entries that are
// not objects are dropped. It is profile() that turns emptiness into a failure.
Json SubmissionGuidance::profiles() const {
  Json out = Json::array();
  for (const Json &item :
       api::member(data, "profiles").is_array() ? api::member(data, "profiles") : Json::array())
    if (item.is_object()) out.push_back(item);
  return out;
}

Json SubmissionGuidance::profile(const QString &kind) const {
  const Json all = profiles();
  if (all.empty()) brokenRules();
  const std::string id = utf8(kind);
  for (const Json &item : all)
    if (item.value("id", Json()) == id) return item;
  // The fallback depends on position, so a profile added to the rules file must go before the
  // general one at the end.
  return all.back();
}

// Joins each array of names with " / ", the same separator resolve() splits on: ["图片", "图包"]
// becomes "图片 / 图包".
QStringList SubmissionGuidance::paths(const QString &kind) const {
  const Json chosen = profile(kind);
  const Json &paths = api::member(chosen, "paths");
  if (!paths.is_array()) brokenRules();
  QStringList out;
  for (const Json &path : paths) {
    if (!path.is_array()) brokenRules();
    QStringList names;
    for (const Json &name : path) names.append(api::text(name));
    out.append(names.join(QStringLiteral(" / ")));
  }
  return out;
}

QString SubmissionGuidance::infer(const QString &text) {
  struct Rule {
    Regex expression;
    const char *kind;
  };
  // The first matching rule wins, so their order is a priority: a text with both "ゲーム" and "音声" is
  // a game. The table is built once, on the first call.
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    const auto add = [&r](const char *pattern, const char *flags, const char *kind) {
      r.push_back({Regex(QString::fromUtf8(pattern), QString::fromLatin1(flags)), kind});
    };
    add("ゲーム|遊戲|游戏|ロールプレイング|アドベンチャー|シミュレーション|"
        "\\bRPG\\b|\\bgame\\b",
        "i", "game");
    add("ASMR|音声|音聲|ボイス", "i", "asmr");
    add("アニメ|动画|動畫|動画|\\banimation\\b", "i", "animation");
    add("同人誌|同人志|本子", "", "doujin");
    add("マンガ|漫画|漫畫|コミック|\\bcomic\\b", "i", "comic");
    add("小説|小说|小說|\\bnovel\\b", "i", "novel");
    add("CG・イラスト|CG集|イラスト集|画集|圖集|图集", "", "pictures");
    add("音楽|音乐|音樂|サウンドトラック|\\bsoundtrack\\b", "i", "music");
    add("ツール|ソフトウェア|软件|軟體|\\bsoftware\\b", "i", "software");
    return r;
  }();
  for (const Rule &rule : rules)
    if (rule.expression.test(text)) return QString::fromLatin1(rule.kind);
  return QStringLiteral("other");
}

// Goes from the strongest evidence to the weakest: declared types and codes, labelled fact lines,
// a Steam address, and last the free text. Each stage looks at all the sources before the next one
// starts, so a code in the second source beats a fact line in the first.
QString SubmissionGuidance::guess(const Json &sources) const {
  const Json all = sources.is_array() ? sources : Json::array();
  const Json known = profiles();
  const auto hasProfile = [&](const QString &kind) {
    const std::string id = utf8(kind);
    return std::any_of(known.begin(), known.end(),
                       [&](const Json &p) { return p.value("id", Json()) == id; });
  };
  static const QSet<QString> gameCodes = {"ADV", "RPG", "SLG", "SLN", "ACT",
                                          "STG", "PZL", "TBL", "QIZ", "ACN"};
  for (const Json &source : all) {
    const QString type = api::text(api::member(source, "work_type"));
    // A declared type counts only when the rules have a profile for it; otherwise the codes of the
    // same source are tried.
    if (!type.isEmpty() && hasProfile(type)) return type;
    QSet<QString> codes;
    const Json &list = api::member(source, "work_type_codes");
    if (list.is_array())
      for (const Json &code : list) codes.insert(api::text(code).toUpper());
    // Codes are tested in a fixed order, not in the order the source lists them: a source with
    // both "RPG" and "SOU" is a game.
    if (codes.intersects(gameCodes)) return QStringLiteral("game");
    if (codes.contains("SOU") || codes.contains("SND")) return QStringLiteral("asmr");
    // The manga code alone does not separate the two kinds, so the path of the source address
    // decides.
    if (codes.contains("MNG"))
      return api::text(api::member(source, "url")).contains(QLatin1String("/books/"))
                 ? QStringLiteral("comic")
                 : QStringLiteral("doujin");
    if (codes.contains("MOV") || codes.contains("ANM")) return QStringLiteral("animation");
    if (codes.contains("ICG")) return QStringLiteral("pictures");
    if (codes.contains("NRE") || codes.contains("NOV")) return QStringLiteral("novel");
    if (codes.contains("MUS")) return QStringLiteral("music");
    if (codes.contains("TOL")) return QStringLiteral("software");
  }
  // Only lines that open with a work-type label reach infer(), which keeps other facts from
  // deciding the kind. "作品形式: マンガ" gives comic.
  static const Regex factLine(QStringLiteral("^(作品形式|作品类型|作品類型|Work (?:type|format))\\s*[:：]"),
                              QStringLiteral("i"));
  QStringList lines;
  for (const Json &source : all)
    for (const QString &line : api::text(api::member(source, "facts")).split(QLatin1Char('\n')))
      if (factLine.test(spaces::trimmed(line))) lines.append(line);
  // Here "other" means that no rule matched, so the search goes on.
  if (const QString kind = infer(lines.join(QLatin1Char('\n'))); kind != QLatin1String("other")) return kind;
  for (const Json &source : all) {
    const auto url = address(api::text(api::member(source, "url")));
    if (url && store_hosts::steamStoreHost(url->host())) return QStringLiteral("game");
  }
  QStringList texts;
  for (const Json &source : all)
    texts.append(api::text(api::member(source, "title")) + QLatin1Char('\n') +
                 api::text(api::member(source, "text")));
  return infer(texts.join(QLatin1Char('\n')));
}

// Walks one tree level per segment and returns the whole chain, so "图片 / 图包" yields the id of 图片
// followed by that of 图包. Any segment that fails empties the result; a partial chain is never
// returned.
QList<qint64> SubmissionGuidance::resolve(const Json &tree, const QString &path) const {
  if (path.isEmpty()) return {};
  QList<qint64> ids;
  QList<const Json *> current = category_tree::level(tree);
  for (const QString &segment : path.split(QStringLiteral(" / "))) {
    const QString wanted = canonicalName(segment);
    const Json *match = nullptr;
    int count = 0;
    for (const Json *node : current)
      if (canonicalName(category_tree::nodeName(*node)) == wanted) {
        match = node;
        ++count;
      }
    // Zero matches and several matches are treated alike, because picking one of two equally named
    // siblings would be a guess.
    if (count != 1) return {};
    const std::optional<qint64> id = strictId(*match);
    if (!id || *id < 1) return {};
    if (!ids.contains(*id)) ids.append(*id);
    current = category_tree::children(*match);
  }
  return ids;
}

// For a node 1 holding 2, which holds 3, followed by a top node 4, the entries come out as 1, 2,
// 3, 4 with parents 0, 1, 2, 0 and roots 1, 1, 1, 4. The stack holds pointers into the given tree,
// which must stay unchanged during the walk.
Json SubmissionGuidance::catalog(const Json &tree) const {
  struct Step {
    const Json *node;
    qint64 parent;
    qint64 root;
  };
  Json out = Json::array();
  std::vector<Step> stack;
  const auto push = [&](const QList<const Json *> &nodes, qint64 parent, qint64 root) {
    // Pushed in reverse so that the first sibling is popped first, which gives the pre-order.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) stack.push_back({*it, parent, root});
  };
  push(category_tree::level(tree), 0, 0);
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const qint64 id = category_tree::nodeId(*step.node);
    const qint64 root = step.parent == 0 ? id : step.root;
    // The copy keeps the node's own children; check() needs them to see whether a chosen category
    // has subcategories.
    Json entry = *step.node;
    entry["_parent"] = step.parent;
    entry["_root"] = root;
    out.push_back(std::move(entry));
    push(category_tree::children(*step.node), id, root);
  }
  return out;
}

// The host must equal an entry or end with a dot and the entry: for "a.b", "x.a.b" passes and
// "xa.b" does not. Only the host is lower-cased, so entries in the rules file have to be
// lower-case.
bool SubmissionGuidance::white(const QString &link) const {
  const auto url = address(link);
  if (!url) return false;
  const QString scheme = url->scheme().toLower();
  if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || store_hosts::hasUserInfo(*url))
    return false;
  const QString host = url->host().toLower();
  for (const Json &entry : list("white_hosts")) {
    const QString white = api::text(entry);
    if (!white.isEmpty() && (host == white || host.endsWith(QLatin1Char('.') + white))) return true;
  }
  return false;
}

// Findings come out in the order of the numbered blocks below. HTML the parser rejects fails with
// ApiFailure 422, and the rule lists are read only when their test is reached, so a missing one
// fails only the posts that need it.
QList<GuideIssue> SubmissionGuidance::check(const QString &html, const QString &kind,
                                            const QList<qint64> &selected, const QString &title,
                                            const Json &tree, bool aiImages) const {
  QList<GuideIssue> issues;
  const auto add = [&issues](const char *message) { issues.append(GuideIssue{QString::fromUtf8(message)}); };

  const QString heading = spaces::trimmed(title);
  // Reduces the title to the bare work name: "[游戏][甲] 作品 [RPG]" loses its leading groups, then
  // everything from the first " [", and leaves "作品".
  static const Regex leadingBrackets(QStringLiteral("^(?:\\[[^\\[\\]]+\\])+\\s*"));
  QString name = leadingBrackets.replace(heading, u"", false);
  if (const qsizetype cut = name.indexOf(QStringLiteral(" [")); cut >= 0) name.truncate(cut);
  name = spaces::trimmed(name);

  const Json entries = catalog(tree);
  const QSet<qint64> chosen(selected.cbegin(), selected.cend());
  // The selected entries that the tree knows, and among them those not marked as hidden. Most
  // category tests use the second list, so a hidden category cannot satisfy or trigger them.
  Json picked = Json::array();
  Json visible = Json::array();
  for (const Json &entry : entries) {
    if (!chosen.contains(category_tree::nodeId(entry))) continue;
    picked.push_back(entry);
    if (!category_tree::nodeName(entry).contains(QStringLiteral("隐藏"))) visible.push_back(entry);
  }
  const auto number = [](const Json &entry, const char *key) { return api::number(api::member(entry, key)); };

  html::Node::Owned fragment;
  try {
    fragment = html::parseFragment(html);
  } catch (const FormatError &error) {
    throw ApiFailure(422, error.message());
  }
  // Code samples leave the tree before the tests, so pictures, links and cards quoted in them do
  // not count. The detached nodes are kept alive because a "code" inside a "pre" is also in the
  // list, and its raw pointer must stay valid until its own turn.
  std::vector<html::Node::Owned> removed;
  for (html::Node *code : fragment->querySelectorAll(u"pre,code,script,style"))
    removed.push_back(code->remove());

  // 1 to 5: the title.
  if (name.isEmpty() || name == QStringLiteral("作品介绍"))
    add("请填写具体作品名称，不能直接使用“作品介绍”占位标题。");
  // Requires bracket groups, exactly one space and then a character: "[游戏] 作品" passes, while
  // "[游戏]作品" and a title with two spaces do not.
  static const Regex bracketed(QStringLiteral("^\\[[^\\[\\]]+\\](?:\\[[^\\[\\]]+\\])* \\S"));
  if (!bracketed.test(heading)) add("标题建议使用半角 []；前缀与作品名之间留一个空格。");
  // Full-width square brackets are reported for every kind, the 【】 pair for every kind but asmr.
  if (heading.contains(QStringLiteral("［")) || heading.contains(QStringLiteral("］")) ||
      (kind != QLatin1String("asmr") &&
       (heading.contains(QStringLiteral("【")) || heading.contains(QStringLiteral("】")))))
    add("请核对全角括号；音声原名自带的【】可保留，不应批量替换。");
  if (code_points::count(heading) > 500) add("标题超过编辑器500字容量，请精简；这不是官网另设的标题下限。");
  if (aiImages && !heading.contains(QStringLiteral("[AI 生成]")))
    add("AI生成图片投稿需要在标题标注 [AI 生成]。");

  // 6 to 12: the categories.
  if (selected.isEmpty()) add("尚未选择分类。根据实际作品选择大类及合适的子类。");
  // The sizes differ when a selected id is absent from the tree or occurs in it more than once.
  // Repeats in the selection itself do not matter, since the set has merged them.
  if (category_tree::level(tree).isEmpty() || qsizetype(picked.size()) != chosen.size())
    add("当前分类目录不完整，无法完整检查；请联网打开分类选择后复核。");
  if (!picked.empty() && visible.empty()) add("不能只选择隐藏分类，需要同时选择作品所属分类。");
  if (std::any_of(visible.begin(), visible.end(), [&](const Json &e) {
        const qint64 parent = number(e, "_parent");
        // Top-level entries have parent 0 and are exempt. The parent is looked up among all the
        // selected ids, so a hidden parent is enough.
        return parent >= 1 && !chosen.contains(parent);
      }))
    add("已选子类缺少上级分类，请同时选择大类。");
  // Looks for a chosen top category that has children in the tree but none among the visible
  // choices.
  if (std::any_of(visible.begin(), visible.end(), [&](const Json &e) {
        if (number(e, "_parent") != 0 || category_tree::children(e).isEmpty()) return false;
        const qint64 id = category_tree::nodeId(e);
        return std::none_of(visible.begin(), visible.end(),
                            [&](const Json &c) { return number(c, "_parent") == id; });
      }))
    add("目前只选了大类；存在合适子类时需要一并勾选。");
  QSet<qint64> roots;
  for (const Json &e : visible) roots.insert(number(e, "_root"));
  if (roots.size() > 1) add("选择跨越多个大类，请确认符合官网规则；少数特殊组合需人工核对。");
  if (aiImages) {
    // The result is the full chain, so the parent 图片 has to be selected as well as 图包. An
    // unresolved path gives the same message.
    const QList<qint64> pictures = resolve(tree, QStringLiteral("图片 / 图包"));
    if (pictures.isEmpty() ||
        std::any_of(pictures.cbegin(), pictures.cend(), [&](qint64 id) { return !chosen.contains(id); }))
      add("AI图片应归入 图片 / 图包，目录不可用时请手动核对。");
  }

  // 13: a picture in the body.
  bool picture = false;
  for (html::Node *image : fragment->querySelectorAll(u"img[src]")) {
    const auto url = address(image->attribute(u"src"));
    // One picture with an absolute https address is enough; relative addresses do not count.
    if (url && store_hosts::httpsWithHost(*url)) {
      picture = true;
      break;
    }
  }
  if (!picture) add("正文未发现有效HTTPS配图；封面和商店链接不能代替正文介绍图片。");

  // 14 and 15: download cards.
  QStringList links;
  const ReaderDocument reader = ReaderDocument::parse(fragment->innerHtml());
  for (const ResourceBox &box : reader.resources())
    for (const auto &link : box.links) links.append(link.second);
  // The kind or any one visible category makes the post an article. Category names are compared
  // exactly here, without the folding that resolve() applies.
  const bool articleKind = kind == QLatin1String("article") || [&] {
    if (visible.empty()) return false;
    const Json &only = list("article_only");
    return std::any_of(visible.begin(), visible.end(), [&](const Json &e) {
      const Json name = utf8(category_tree::nodeName(e));
      return std::find(only.begin(), only.end(), name) != only.end();
    });
  }();
  if (articleKind) {
    add("该文章类型可能要求本人原创；网页翻译不能自动视为原创，请核对所选分类"
        "。");
    if (!links.isEmpty()) add("纯文章分类通常不允许资源下载，请核对下载卡片和分类。");
  } else if (!links.isEmpty()) {
    // A single link on a listed host settles this test: of three links, two may be unknown without
    // a finding. The short-link test below works the other way, where one hit is enough to report.
    if (std::none_of(links.cbegin(), links.cend(), [&](const QString &link) { return white(link); }))
      add("下载卡片中未识别到白名单网盘。IPFS、官方软件来源等特殊情况及未识别域"
          "名请对照官网人工核对。");
    if (std::any_of(links.cbegin(), links.cend(), [](const QString &link) {
          const auto url = address(link);
          return url && url->host().toLower() == store_hosts::adShortLinkHost();
        }))
      add("请使用直接下载地址，避免需等待跳转的推广短链。");
  } else {
    add("未发现下载卡片；请补充实际资源下载地址。作品商店和资料来源链接不等于下"
        "载地址。");
  }

  // 16: software needs its scan result.
  if (kind == QLatin1String("software") || std::any_of(visible.begin(), visible.end(), [](const Json &e) {
        return category_tree::nodeName(e) == QStringLiteral("工具");
      })) {
    bool scanned = false;
    for (html::Node *anchor : fragment->querySelectorAll(u"a[href]")) {
      const auto url = address(anchor->attribute(u"href"));
      // The link must be https, on a listed scan host and have "/file/" in its path, so a link to
      // the service's front page does not count.
      if (url && url->scheme().toLower() == QLatin1String("https") && !store_hosts::hasUserInfo(*url) &&
          store_hosts::virusTotalHosts().contains(url->host().toLower()) &&
          url->path().contains(QLatin1String("/file/"))) {
        scanned = true;
        break;
      }
    }
    if (!scanned)
      add("软件投稿缺少 VirusTotal "
          "文件检测结果链接；请自行检测后填写，不生成虚构检测结果。");
    add("还需检查正文包含对应的真实查毒结果截图。程序不能通过图片链接判断截图内"
        "容。");
  }

  // 17: collections.
  if (heading.contains(QStringLiteral("合集"))) {
    if (!hasDecimalDigit(heading)) add("合集标题需写明实际数量，请按资源核实填写。");
    // Reads the text left after the code elements were taken out, so a contents list placed in a
    // "pre" is not seen.
    if (!fragment->textContent().contains(QStringLiteral("目录")))
      add("合集正文需提供具体目录，建议用可搜索的文字列表。");
  }
  return issues;
}

// The manual checks and the notice follow even when there are no findings, because the automatic
// tests cover only part of the rules. Rules without "manual_checks" fail with FormatError.
QString SubmissionGuidance::report(const QList<GuideIssue> &issues) const {
  QString out = QStringLiteral("官网规范辅助检查 · 核对于 ") + verifiedOn() + QLatin1Char('\n');
  if (issues.isEmpty()) {
    out += QStringLiteral("自动项目未发现缺项；仍需人工核对图片、权限、资源可用性和最新规则。");
  } else {
    QStringList lines;
    for (const GuideIssue &issue : issues) lines.append(QStringLiteral("• ") + issue.message);
    out += lines.join(QLatin1Char('\n'));
  }
  out += QStringLiteral("\n\n");
  QStringList checks;
  for (const Json &item : list("manual_checks")) checks.append(QStringLiteral("• ") + api::text(item));
  out += checks.join(QLatin1Char('\n')) + QLatin1Char('\n') + api::text(api::member(data, "notice"));
  return out;
}

// Builds "[prefix][date][author] name [tag][tag]", leaving out an empty date or author. With
// prefix 游戏, author 甲, name 作品 and attributes "RPG,汉化,RPG" the result is "[游戏][甲] 作品 [RPG][汉化]".
QString SubmissionGuidance::title(const QString &kind, const QString &name, bool aiGenerated,
                                  const QString &attributes, const QString &author,
                                  const QString &releaseDate) const {
  // Brackets and line breaks are removed from each piece, since one left inside would break the
  // bracket groups that check() matches.
  const auto part = [](QString text) {
    text.remove(QLatin1Char('['))
        .remove(QLatin1Char(']'))
        .remove(QLatin1Char('\r'))
        .remove(QLatin1Char('\n'));
    return spaces::trimmed(text);
  };
  const Json chosen = profile(kind);
  QString head = QLatin1Char('[') + api::text(api::member(chosen, "prefix")) + QLatin1Char(']');
  for (const QString &piece : {releaseDate, author})
    if (const QString clean = part(piece); !clean.isEmpty())
      head += QLatin1Char('[') + clean + QLatin1Char(']');
  static const Regex separators(QStringLiteral("[,，\\r\\n]"));
  QStringList tags;
  qsizetype from = 0;
  const auto take = [&](QStringView raw) {
    const QString clean = part(raw.toString());
    // Drops the empty pieces that neighbouring separators leave, such as between a carriage return
    // and a line feed, and keeps the first of equal tags.
    if (!clean.isEmpty() && !tags.contains(clean)) tags.append(clean);
  };
  for (const RegexMatch &gap : separators.matchAll(attributes)) {
    take(QStringView(attributes).mid(from, gap.start() - from));
    from = gap.end();
  }
  take(QStringView(attributes).mid(from));
  // Once bracketed, this becomes exactly the "[AI 生成]" that check() looks for in the title of a
  // post with AI pictures.
  if (aiGenerated && !tags.contains(QStringLiteral("AI 生成"))) tags.append(QStringLiteral("AI 生成"));
  QString out = head + QLatin1Char(' ') + spaces::trimmed(name);
  if (!tags.isEmpty()) {
    out += QLatin1Char(' ');
    for (const QString &tag : tags) out += QLatin1Char('[') + tag + QLatin1Char(']');
  }
  return spaces::trimmed(out);
}

// Narrows the kinds to five values: doujin travels as comic, and kinds such as novel, music or
// software all become "other".
QString SubmissionGuidance::transportType(const QString &kind) {
  if (kind == QLatin1String("game")) return QStringLiteral("game");
  if (kind == QLatin1String("comic") || kind == QLatin1String("doujin")) return QStringLiteral("comic");
  if (kind == QLatin1String("asmr")) return QStringLiteral("asmr");
  if (kind == QLatin1String("animation")) return QStringLiteral("animation");
  return QStringLiteral("other");
}

QString SubmissionGuidance::sourceUrl() const { return api::text(api::member(data, "source_url")); }
QString SubmissionGuidance::verifiedOn() const { return api::text(api::member(data, "verified_on")); }
