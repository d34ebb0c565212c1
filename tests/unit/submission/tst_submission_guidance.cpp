// The posting rules of the shipped rules file: three bodies checked for every work kind, each rule
// at its edges, the report, composed titles, the kind guess and category paths.
#include <QtTest>

#include "core/submission/submission_guidance.h"
#include "submission_helper.h"

namespace {

// Rule → message; rules with more than one message carry a letter.
const QMap<QString, QString>& messages() {
  // Built on the first call. The texts must equal those of the checker character for character,
  // since they are looked up by value.
  static const QMap<QString, QString> m = {
      {"1", "请填写具体作品名称，不能直接使用“作品介绍”占位标题。"},
      {"2", "标题建议使用半角 []；前缀与作品名之间留一个空格。"},
      {"3", "请核对全角括号；音声原名自带的【】可保留，不应批量替换。"},
      {"4", "标题超过编辑器500字容量，请精简；这不是官网另设的标题下限。"},
      {"5", "AI生成图片投稿需要在标题标注 [AI 生成]。"},
      {"6", "尚未选择分类。根据实际作品选择大类及合适的子类。"},
      {"7", "当前分类目录不完整，无法完整检查；请联网打开分类选择后复核。"},
      {"8", "不能只选择隐藏分类，需要同时选择作品所属分类。"},
      {"9", "已选子类缺少上级分类，请同时选择大类。"},
      {"10", "目前只选了大类；存在合适子类时需要一并勾选。"},
      {"11", "选择跨越多个大类，请确认符合官网规则；少数特殊组合需人工核对。"},
      {"12", "AI图片应归入 图片 / 图包，目录不可用时请手动核对。"},
      {"13", "正文未发现有效HTTPS配图；封面和商店链接不能代替正文介绍图片。"},
      {"14a", "该文章类型可能要求本人原创；网页翻译不能自动视为原创，请核对所选分类。"},
      {"14b", "纯文章分类通常不允许资源下载，请核对下载卡片和分类。"},
      {"15a", "下载卡片中未识别到白名单网盘。IPFS、官方软件来源等特殊情况及未识别域名请对照官网人工核对。"},
      {"15b", "请使用直接下载地址，避免需等待跳转的推广短链。"},
      {"15c", "未发现下载卡片；请补充实际资源下载地址。作品商店和资料来源链接不等于下载地址。"},
      {"16a", "软件投稿缺少 VirusTotal 文件检测结果链接；请自行检测后填写，不生成虚构检测结果。"},
      {"16b", "还需检查正文包含对应的真实查毒结果截图。程序不能通过图片链接判断截图内容。"},
      {"17a", "合集标题需写明实际数量，请按资源核实填写。"},
      {"17b", "合集正文需提供具体目录，建议用可搜索的文字列表。"},
  };
  return m;
}

// Turns issues back into short rule numbers in the order check returned them, so the tests pin the
// order as well as the set.
QStringList rulesOf(const QList<GuideIssue>& issues) {
  QStringList out;
  for (const GuideIssue& issue : issues) {
    // A reverse lookup by value, which gives an empty string when the text is unknown. The message
    // itself is then listed, so a failed comparison shows the unexpected wording.
    const QString rule = messages().key(issue.message);
    out.append(rule.isEmpty() ? issue.message : rule);
  }
  return out;
}

// Loaded once, on first use, and shared read-only by the tests. An unreadable file therefore
// throws inside the test that asks first, not at program start.
const SubmissionGuidance& rules() {
  static const SubmissionGuidance g = SubmissionGuidance::fromFile(SubmissionGuidance::assetPath());
  return g;
}

// The rows below rely on this tree's ids: 1 to 10 are top categories, and a two-digit id such as
// 11 or 62 is a child of the top given by its first digit, except 10, which is a top without
// children. 62 is the picture pack 图片 / 图包, and 991 is hidden.
const Json& tree() {
  static const Json t = subtest::fixtureJson(QStringLiteral("category_tree.json"));
  return t;
}

// An https picture outside code, enough by itself to satisfy rule 13.
const QString picture = QStringLiteral("<p><img src=\"https://img.example.com/a.jpg\" alt=\"\"></p>");
// Links are passed as ready attributes of the form linkN="name|address", so a test can put several
// links of its choice into one card.
QString card(const QString& links) {
  return QStringLiteral("[dlbox title=\"资源下载\" time=\"\" info=\"提取：abcd\" from=\"\" ") + links +
         QStringLiteral("][/dlbox]");
}

// A bare braced list cannot be streamed into a test row, and the column type must be exactly
// QList<qint64>; this supplies it.
QList<qint64> ids(std::initializer_list<qint64> list) { return QList<qint64>(list); }

}  // namespace

class SubmissionGuidanceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyKindHasItsProfile() {
    const QStringList kinds = {"game",     "asmr",  "animation", "doujin",  "comic", "novel",
                               "pictures", "music", "software",  "article", "other"};
    const Json profiles = rules().profiles();
    // Comparing the count catches an extra profile, which the loop over the known kinds would
    // never meet.
    QCOMPARE(int(profiles.size()), kinds.size());
    for (const QString& kind : kinds) {
      const Json profile = rules().profile(kind);
      // An unknown kind gets the profile of other, so a missing profile would go unnoticed if the
      // id were not compared.
      QCOMPARE(api::text(profile["id"]), kind);
      QVERIFY(!api::text(profile["label"]).isEmpty());
      QVERIFY(!api::text(profile["prefix"]).isEmpty());
      QVERIFY(profile["tips"].size() >= 3);
      // Every recommended path names a category of a site-shaped tree.
      for (const QString& path : rules().paths(kind))
        QVERIFY2(!rules().resolve(tree(), path).isEmpty(), qPrintable(path));
    }
    // The fallback itself: a kind without a profile is treated as other.
    QCOMPARE(api::text(rules().profile(QStringLiteral("movie"))["id"]), QStringLiteral("other"));
    QVERIFY(!rules().verifiedOn().isEmpty());
    QVERIFY(rules().sourceUrl().startsWith(QLatin1String("https://")));
  }

  // Three bodies per kind: complete, bare (the picture in a code block, the link outside a card)
  // and risky (an http picture, a short link and an unknown host in the card).
  void threeBodiesPerKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<qint64>>("categories");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("rules");
    // Meets rules 13 and 15 at once: an https picture and a card whose link is on a white-listed
    // host.
    const QString complete = QStringLiteral("<p>介绍</p>") + picture +
                             card(QStringLiteral("link1=\"百度网盘|https://pan.baidu.com/s/1abc\""));
    // The picture is valid but sits in pre, which gives 13. The link goes to a white-listed host
    // but is not in a card, which gives 15c.
    const QString bare = QStringLiteral(
        "<p>只有文字</p><pre><img src=\"https://img.example.com/in-code.jpg\"></pre>"
        "<p><a href=\"https://pan.baidu.com/s/1x\">网盘</a></p>");
    // The http picture gives 13. Neither link in the card is on the white list, which gives 15a,
    // and the short link adds 15b.
    const QString risky =
        QStringLiteral("<p><img src=\"http://img.example.com/a.jpg\"></p>") +
        card(QStringLiteral(
            "link1=\"短链|https://ouo.io/abc\" link2=\"未知|https://files.example.net/a.zip\""));
    // Each title has a bracketed prefix and a space, and the categories name a top with its child
    // where it has one. No title or category rule fires, so what remains comes from the body and
    // the kind.
    struct Kind {
      const char* kind;
      const char* title;
      QList<qint64> categories;
      QStringList extra;  // what the kind adds on every body
    };
    // The asmr title keeps its 【】 on purpose, since that kind allows them. Software adds both
    // rules 16 because none of the three bodies has a scan link.
    const Kind kinds[] = {
        {"game", "[游戏][2024-05-01][某社团] 潮汐守望者 [汉化]", ids({1, 11}), {}},
        {"asmr", "[音声][月影工房] 【癒しの耳かき】雨音の図書館", ids({2, 21}), {}},
        {"animation", "[动画] 夏日的约定", ids({3, 31}), {}},
        {"doujin", "[同人志][社团] 海边的小镇 [汉化]", ids({4, 41}), {}},
        {"comic", "[漫画] 星之海 第1卷", ids({4, 42}), {}},
        {"novel", "[小说] 雨季的图书馆", ids({5, 51}), {}},
        {"pictures", "[CG] 夏日 CG集", ids({6, 61}), {}},
        {"music", "[音乐] 潮汐 原声带", ids({7, 71}), {}},
        {"software", "[软件] 截图工具 2.3", ids({8, 81}), {"16a", "16b"}},
        {"other", "[资源] 字体包", ids({10}), {}},
    };
    for (const Kind& k : kinds) {
      QTest::addRow("%s complete", k.kind) << k.kind << k.title << k.categories << complete << k.extra;
      // The extras go last because issues come in rule order: bare software gives 13, 15c, 16a,
      // 16b.
      QTest::addRow("%s bare", k.kind)
          << k.kind << k.title << k.categories << bare << QStringList{"13", "15c"} + k.extra;
      QTest::addRow("%s risky", k.kind)
          << k.kind << k.title << k.categories << risky << QStringList{"13", "15a", "15b"} + k.extra;
    }
    // Articles: the originality note always, the download note only with a card; never rule 15.
    const QString title = QStringLiteral("[文章] 我的十年游戏回忆");
    QTest::newRow("article complete")
        << "article" << title << ids({9, 91}) << complete << QStringList{"14a", "14b"};
    // There is no card here, yet 15c is absent: an article needs no download.
    QTest::newRow("article bare") << "article" << title << ids({9, 91}) << bare << QStringList{"13", "14a"};
    QTest::newRow("article risky") << "article" << title << ids({9, 91}) << risky
                                   << QStringList{"13", "14a", "14b"};
  }
  void threeBodiesPerKind() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QList<qint64>, categories);
    QFETCH(QString, body);
    QFETCH(QStringList, rules);
    // The fetched column named rules hides the function of that name, hence the leading colons.
    QCOMPARE(rulesOf(::rules().check(body, kind, categories, title, tree())), rules);
  }

  void titleRules_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("aiImages");
    QTest::addColumn<QStringList>("rules");
    // The name is what follows the bracketed prefix, here exactly the placeholder.
    QTest::newRow("placeholder name") << "game"
                                      << "[游戏] 作品介绍" << false << QStringList{"1"};
    QTest::newRow("no space after the bracket") << "game"
                                                << "[游戏]作品名" << false << QStringList{"2"};
    // Without a bracket the format note appears, but the name is the whole title and so is not the
    // placeholder.
    QTest::newRow("no bracket: the whole title is the name") << "game"
                                                             << "游戏 作品名" << false << QStringList{"2"};
    // A blank title breaks both rules: it has no name and no prefix.
    QTest::newRow("empty title") << "game"
                                 << "  " << false << QStringList{"1", "2"};
    // The name ends where the trailing tags begin. If [汉化] were part of it, the placeholder would
    // go unrecognised.
    QTest::newRow("name cut at the tags") << "game"
                                          << "[游戏] 作品介绍 [汉化]" << false << QStringList{"1"};
    QTest::newRow("lenticular brackets asmr") << "asmr"
                                              << "[音声] 【癒し】作品" << false << QStringList();
    QTest::newRow("lenticular brackets game") << "game"
                                              << "[游戏] 【汉化】作品" << false << QStringList{"3"};
    // The exception for asmr covers 【】 only; full-width square brackets are reported there too.
    QTest::newRow("full-width square asmr") << "asmr"
                                            << "[音声] ［作品］" << false << QStringList{"3"};
    // Rule 5 depends on the AI flag passed to check, not on anything found in the body.
    QTest::newRow("ai images unmarked") << "pictures"
                                        << "[CG] 作品" << true << QStringList{"5"};
    QTest::newRow("ai images marked") << "pictures"
                                      << "[CG] 作品 [AI 生成]" << true << QStringList();
    // The word 合集 makes this a collection. The title has no number, which gives 17a, and the body
    // used here has no contents list, which gives 17b.
    QTest::newRow("collection without number") << "game"
                                               << "[游戏] 经典合集" << false << QStringList{"17a", "17b"};
    // Full-width digits count as a number, so 17a goes and 17b stays.
    QTest::newRow("collection with full-width number")
        << "game"
        << "[游戏] 经典合集 １２部" << false << QStringList{"17b"};
  }
  void titleRules() {
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, aiImages);
    QFETCH(QStringList, rules);
    // Categories and body that raise nothing of their own (the AI rule needs 图片 / 图包).
    const QList<qint64> categories = aiImages ? ids({6, 62}) : kind == "asmr" ? ids({2, 21}) : ids({1, 11});
    // A picture and a white-listed card keep rules 13 and 15 quiet.
    const QString body = picture + card(QStringLiteral("link1=\"网盘|https://pan.quark.cn/s/1\""));
    QCOMPARE(rulesOf(::rules().check(body, kind, categories, title, tree(), aiImages)), rules);
  }

  // The head is 5 characters long, so the loop adds 495 emoji, each two UTF-16 units. That makes
  // 500 code points but 995 units: counting with size() would reject the first title. One more
  // letter gives 501 and rule 4.
  void titleLength() {
    const QString body = picture + card(QStringLiteral("link1=\"网盘|https://pan.quark.cn/s/1\""));
    const QString head = QStringLiteral("[游戏] ");
    // Code points: a character outside the BMP is one.
    QString name;
    while (head.size() + name.size() / 2 < 500) name += QString::fromUcs4(U"\U0001F600");
    QCOMPARE(rulesOf(rules().check(body, "game", ids({1, 11}), head + name, tree())), QStringList());
    QCOMPARE(rulesOf(rules().check(body, "game", ids({1, 11}), head + name + "x", tree())), QStringList{"4"});
  }

  void categoryRules_data() {
    QTest::addColumn<QList<qint64>>("categories");
    QTest::addColumn<bool>("emptyTree");
    QTest::addColumn<bool>("aiImages");
    QTest::addColumn<QStringList>("rules");
    // An empty tree adds rule 7 to the missing choice; the two are separate findings.
    QTest::newRow("nothing, no tree") << QList<qint64>() << true << false << QStringList{"6", "7"};
    QTest::newRow("nothing") << QList<qint64>() << false << false << QStringList{"6"};
    // One id the tree does not know is enough to call the directory incomplete, even beside a
    // valid pair.
    QTest::newRow("id not in the tree") << ids({1, 11, 12345}) << false << false << QStringList{"7"};
    // The parent must be selected explicitly; it is not inferred from the child.
    QTest::newRow("child without its top") << ids({11}) << false << false << QStringList{"9"};
    // Compare the next row: the same kind of choice is fine when the top has no children to pick
    // from.
    QTest::newRow("top with children alone") << ids({1}) << false << false << QStringList{"10"};
    QTest::newRow("top without children alone") << ids({10}) << false << false << QStringList();
    // Both pairs are complete in themselves, so only the span over two tops is reported.
    QTest::newRow("two tops") << ids({1, 11, 2, 21}) << false << false << QStringList{"11"};
    // A hidden category does count as a choice, so this gives 8 and not 6.
    QTest::newRow("hidden only") << ids({991}) << false << false << QStringList{"8"};
    // 991 has neither a missing parent nor a second top held against it once a visible category is
    // chosen.
    QTest::newRow("hidden ignored beside visible") << ids({1, 11, 991}) << false << false << QStringList();
    // 61 lies under the right top but is not the picture pack, so the exact child matters.
    QTest::newRow("ai images outside the picture pack") << ids({6, 61}) << false << true << QStringList{"12"};
    // 62 would be right, but without a tree the path cannot be confirmed, so rule 12 asks for a
    // check by hand.
    QTest::newRow("ai images, no tree") << ids({6, 62}) << true << true << QStringList{"7", "12"};
  }
  void categoryRules() {
    QFETCH(QList<qint64>, categories);
    QFETCH(bool, emptyTree);
    QFETCH(bool, aiImages);
    QFETCH(QStringList, rules);
    const QString body = picture + card(QStringLiteral("link1=\"网盘|https://pan.quark.cn/s/1\""));
    // With AI images the title carries the marker, otherwise rule 5 would join every such row.
    const QString title = aiImages ? QStringLiteral("[CG] 作品 [AI 生成]") : QStringLiteral("[资源] 作品");
    QCOMPARE(rulesOf(::rules().check(body, QStringLiteral("other"), categories, title,
                                     emptyTree ? Json::array() : tree(), aiImages)),
             rules);
  }

  void bodyRules_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<qint64>>("categories");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("rules");
    // The control card: its host is on the white list, so any issue in a row that uses it comes
    // from something else.
    const QString white = card(QStringLiteral("link1=\"网盘|https://pan.baidu.com/s/1\""));
    QTest::newRow("picture in code") << "other" << ids({10})
                                     << "<code><img src=\"https://i.example.com/a.png\"></code>" + white
                                     << QStringList{"13"};
    // An address with user info does not count as a valid picture, even over https.
    QTest::newRow("picture with user info")
        << "other" << ids({10}) << "<img src=\"https://u@i.example.com/a.png\">" + white << QStringList{"13"};
    // The white list covers subdomains, here the www form of a listed host.
    QTest::newRow("subdomain of a white host")
        << "other" << ids({10}) << picture + card("link1=\"网盘|https://www.mediafire.com/file/x\"")
        << QStringList();
    // The host ends in the letters of mega.nz but has no dot before them. The match must respect
    // label borders, or any such name would pass.
    QTest::newRow("look-alike host") << "other" << ids({10})
                                     << picture + card("link1=\"网盘|https://evilmega.nz/x\"")
                                     << QStringList{"15a"};
    // The unknown host in link1 is not reported once link2 is recognised.
    QTest::newRow("one white link is enough")
        << "other" << ids({10})
        << picture + card("link1=\"a|https://x.example.net/a\" link2=\"b|https://mega.nz/f\"")
        << QStringList();
    // Code blocks are left out before cards are looked for, so this body counts as having none.
    QTest::newRow("card inside pre is no card")
        << "other" << ids({10}) << picture + "<pre>" + white + "</pre>" << QStringList{"15c"};
    // The category alone makes this an article although the kind is other. That gives 14a and also
    // lifts the demand for a card.
    QTest::newRow("article-only category") << "other" << ids({9, 92}) << picture << QStringList{"14a"};
    // Likewise the category brings in the software rules without the software kind.
    QTest::newRow("tool category") << "other" << ids({8, 81}) << picture + white << QStringList{"16a", "16b"};
    // A file scan link settles 16a. 16b remains, because a program cannot tell whether a picture
    // shows the scan result.
    QTest::newRow("software with a scan link")
        << "software" << ids({8, 81})
        << picture + white + "<p><a href=\"https://www.virustotal.com/gui/file/abc\">查毒</a></p>"
        << QStringList{"16b"};
    // The host is right but the path is a URL scan, not a file scan, so 16a stays.
    QTest::newRow("scan link without /file/")
        << "software" << ids({8, 81})
        << picture + white + "<a href=\"https://virustotal.com/gui/url/abc\">查毒</a>"
        << QStringList{"16a", "16b"};
  }
  void bodyRules() {
    QFETCH(QString, kind);
    QFETCH(QList<qint64>, categories);
    QFETCH(QString, body);
    QFETCH(QStringList, rules);
    QCOMPARE(rulesOf(::rules().check(body, kind, categories, QStringLiteral("[资源] 作品"), tree())), rules);
  }

  void collectionNeedsItsList() {
    const QString body = picture + card(QStringLiteral("link1=\"网盘|https://pan.baidu.com/s/1\""));
    // The number stands before the word 合集, with spaces around it, and still satisfies 17a.
    const QString title = QStringLiteral("[资源] 字体 5 部合集");
    QCOMPARE(rulesOf(rules().check(body, "other", ids({10}), title, tree())), QStringList{"17b"});
    QCOMPARE(
        rulesOf(rules().check(body + "<p>目录：</p><ul><li>一</li></ul>", "other", ids({10}), title, tree())),
        QStringList());
    // The list inside a code block does not count.
    QCOMPARE(rulesOf(rules().check(body + "<pre>目录</pre>", "other", ids({10}), title, tree())),
             QStringList{"17b"});
  }

  void report() {
    // The smallest rules object that report can read, so the full text can be compared without
    // depending on the shipped wording.
    const SubmissionGuidance g(Json{{"verified_on", "2026-01-02"},
                                    {"manual_checks", {"图片", "权限"}},
                                    {"notice", "以官网为准"},
                                    {"profiles", Json::array({Json{{"id", "other"}}})}});
    // Without issues one summary sentence replaces the bullets. The manual checks and the notice
    // follow in either case, after an empty line.
    QCOMPARE(g.report({}),
             QStringLiteral("官网规范辅助检查 · 核对于 2026-01-02\n"
                            "自动项目未发现缺项；仍需人工核对图片、权限、资源可用性和最新规则。\n\n"
                            "• 图片\n• 权限\n以官网为准"));
    // With issues the summary sentence must be gone, since it says that nothing was found.
    QCOMPARE(
        g.report({GuideIssue{"甲"}, GuideIssue{"乙"}}),
        QStringLiteral("官网规范辅助检查 · 核对于 2026-01-02\n• 甲\n• 乙\n\n• 图片\n• 权限\n以官网为准"));
    // The shipped file's report of one body.
    const QString shipped = rules().report(rules().check(QStringLiteral("<p>x</p>"), "game", ids({1, 11}),
                                                         QStringLiteral("[游戏] 作品"), tree()));
    // Compares up to the first manual check only, so those texts may change freely. The date is
    // pinned, however: a new verified_on in the shipped file needs a change here as well.
    QVERIFY(shipped.startsWith(QStringLiteral("官网规范辅助检查 · 核对于 2026-12-01\n• ") + messages()["13"] +
                               "\n• " + messages()["15c"] + "\n\n• "));
  }

  // The constructor accepts any JSON, and a wrong shape surfaces as FormatError when a reader
  // needs the part. Callers must therefore expect the exception from the readers too, not just
  // from loading.
  void brokenRulesFailTheirReaders() {
    const SubmissionGuidance empty{Json::array()};
    QVERIFY_THROWS_EXCEPTION(FormatError, empty.profile(QStringLiteral("game")));
    const SubmissionGuidance badPaths(Json::parse(R"({"profiles":[{"id":"game","paths":["游戏"]}]})"));
    QVERIFY_THROWS_EXCEPTION(FormatError, badPaths.paths(QStringLiteral("game")));
    // This object has no date, manual checks or notice, and report throws rather than print a text
    // with gaps.
    QVERIFY_THROWS_EXCEPTION(FormatError, badPaths.report({}));
    // A file that cannot be read gives the same exception type as one with wrong content.
    QVERIFY_THROWS_EXCEPTION(FormatError,
                             SubmissionGuidance::fromFile(QStringLiteral("/nonexistent/rules.json")));
  }

  void composedTitles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ai");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("title");
    // Fixed order: prefix, date and author without spaces between them, then the name, then one
    // bracket per attribute, with the AI marker last. The full-width comma separates attributes.
    QTest::newRow("full") << "game"
                          << "作品名" << true << "汉化，PC"
                          << "某社团"
                          << "2024-05-01"
                          << "[游戏][2024-05-01][某社团] 作品名 [汉化][PC][AI 生成]";
    // Brackets typed by the user are removed before new ones are added, and line breaks and commas
    // both separate. 中字 is given twice and the AI marker comes from the text and from the flag,
    // yet each appears once. The blank date leaves no empty brackets.
    QTest::newRow("cleaned parts, repeats dropped") << "asmr"
                                                    << " 名 " << true << "[中字]\nAI 生成, 中字 ,,"
                                                    << " [社]\r\n"
                                                    << "  "
                                                    << "[音声][社] 名 [中字][AI 生成]";
    // An unknown kind takes the prefix of other, and empty parts add nothing, not even a space.
    QTest::newRow("no tags") << "movie"
                             << "名" << false << ""
                             << ""
                             << ""
                             << "[资源] 名";
  }
  void composedTitles() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, ai);
    QFETCH(QString, attributes);
    QFETCH(QString, author);
    QFETCH(QString, date);
    QFETCH(QString, title);
    QCOMPARE(rules().title(kind, name, ai, attributes, author, date), title);
  }

  void transportTypes() {
    const QStringList kinds = {"game", "comic", "doujin", "asmr", "animation", "novel", "other", "x"};
    QStringList types;
    for (const QString& kind : kinds) types.append(SubmissionGuidance::transportType(kind));
    // Several kinds share one transport type: doujin travels as comic, and novel as other, just
    // like an unknown kind. The mapping is static and needs no rules file.
    QCOMPARE(types, (QStringList{"game", "comic", "comic", "asmr", "animation", "other", "other", "other"}));
  }

  void guess_data() {
    QTest::addColumn<QString>("sources");
    QTest::addColumn<QString>("kind");
    QTest::newRow("none") << "[]"
                          << "other";
    // The RPG code alone would suggest a game, but a stated work type with a profile is taken
    // first.
    QTest::newRow("own work type wins") << R"([{"work_type":"music","work_type_codes":["RPG"]}])"
                                        << "music";
    // A work type without a profile is skipped rather than turned into other, so the title still
    // gets its say through 动画.
    QTest::newRow("work type without a profile") << R"([{"work_type":"movie","title":"动画短片"}])"
                                                 << "animation";
    // The order of the checks decides, not the order of the codes: sou stands first and the game
    // code still wins.
    QTest::newRow("game codes first") << R"([{"work_type_codes":["sou","RPG"]}])"
                                      << "game";
    QTest::newRow("voice") << R"([{"work_type_codes":["SND"]}])"
                           << "asmr";
    // The same MNG code means two things; the books section of the address makes it comic, and the
    // next row shows doujin for another section.
    QTest::newRow("manga on books")
        << R"([{"work_type_codes":["MNG"],"url":"https://www.dlsite.com/books/work/x"}])"
        << "comic";
    QTest::newRow("manga elsewhere")
        << R"([{"work_type_codes":["MNG"],"url":"https://www.dlsite.com/maniax/work/x"}])"
        << "doujin";
    // An unknown code in the first source does not end the search.
    QTest::newRow("codes of the second source")
        << R"([{"work_type_codes":["XYZ"]},{"work_type_codes":["TOL"]}])"
        << "software";
    // The fact line is found among others despite spaces around its label and a full-width colon.
    // It outranks the title, which alone would point to a game.
    QTest::newRow("fact line") << R"([{"facts":"声优：某\n 作品形式 ：CG・イラスト","title":"游戏"}])"
                               << "pictures";
    // The store's host outranks words in the title, which here would say novel.
    QTest::newRow("steam host") << R"([{"url":"https://store.steampowered.com/app/1/","title":"小说"}])"
                                << "game";
    QTest::newRow("title and text") << R"([{"title":"x","text":"原声 Soundtrack"}])"
                                    << "music";
    // Latin keywords match whole words, so the game inside endgame is ignored.
    QTest::newRow("word boundary") << R"([{"title":"endgame"}])"
                                   << "other";
    QTest::newRow("doujin is case-sensitive") << R"([{"text":"本子"}])"
                                              << "doujin";
  }
  void guess() {
    QFETCH(QString, sources);
    QFETCH(QString, kind);
    QCOMPARE(rules().guess(Json::parse(sources.toStdString())), kind);
  }

  void resolve_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<qint64>>("ids");
    // The child has a string id and a space in its name, so one tree covers both lenient readings.
    const QString other = R"([{"id":5,"name":"其他","children":[{"id":"51","name":"子 类"}]}])";
    // 其它 is accepted for 其他 and spaces are ignored on both sides. The result lists the whole path,
    // top first, as check needs the top beside the child.
    QTest::newRow("variant and spaces") << other << "其它 / 子类" << ids({5, 51});
    QTest::newRow("empty path") << other << "" << QList<qint64>();
    // The top does match, but a partial path returns nothing rather than just 5.
    QTest::newRow("miss") << other << "其他 / 无" << QList<qint64>();
    // Once spaces are ignored the two names are equal. An ambiguous name gives no result instead
    // of picking the first.
    QTest::newRow("two tops share the name") << R"([{"id":1,"name":"其他"},{"id":2,"name":"其 他"}])"
                                             << "其他" << QList<qint64>();
    // Ids start at 1, so 0 counts as no id.
    QTest::newRow("id below one") << R"([{"id":0,"name":"a"}])"
                                  << "a" << QList<qint64>();
    QTest::newRow("id not a number") << R"([{"id":"x1","name":"a"}])"
                                     << "a" << QList<qint64>();
    // A fractional id is cut, not rounded: 3.7 gives 3.
    QTest::newRow("real id truncated") << R"([{"id":3.7,"name":"a"}])"
                                       << "a" << ids({3});
  }
  void resolve() {
    QFETCH(QString, tree);
    QFETCH(QString, path);
    QFETCH(QList<qint64>, ids);
    QCOMPARE(rules().resolve(Json::parse(tree.toStdString()), path), ids);
  }

  void catalog() {
    // Three levels, an id given as a string, and a child that is no object. That last one, "x",
    // must be skipped without losing its neighbours.
    const Json entries = rules().catalog(Json::parse(R"([{"id":1,"name":"a","children":[{"id":2,"name":"b",
        "children":[{"id":3,"name":"c"}]},"x"]},{"id":"4","name":"d"}])"));
    QStringList got;
    // Each entry becomes id<parent^root, so one comparison covers all three links.
    for (const Json& e : entries)
      got.append(QStringLiteral("%1<%2^%3")
                     .arg(api::number(e["id"]))
                     .arg(api::number(e["_parent"]))
                     .arg(api::number(e["_root"])));
    // Parents come before their children, depth first. A top has parent 0 and is its own root,
    // while entry 3 has parent 2 but root 1: the root is the top of the branch, not the next level
    // up.
    QCOMPARE(got, (QStringList{"1<0^1", "2<1^1", "3<2^1", "4<0^4"}));
    // Flattening keeps the children in the entry, so it can still be asked whether a category has
    // any.
    QVERIFY(entries[0].contains("children"));
  }
};

QTEST_GUILESS_MAIN(SubmissionGuidanceTest)
#include "tst_submission_guidance.moc"
