// Local drafts as they are stored and read back: the status rule, the font size bounds, older
// plain-text bodies, unreadable categories, the carried template keys and the record a site post
// opens as.
#include <QtTest>

#include "base/failure.h"
#include "core/authoring/draft_record.h"
#include "core/authoring/post_fingerprint.h"

using Json = nlohmann::ordered_json;

// Follows a draft through its forms: stored JSON read into a DraftRecord, the record written back
// with toJson, and a site post turned into the same stored JSON by fromSitePost. DraftRecord::read
// is the common entry, so its fallbacks for missing, mistyped or out-of-range values apply to
// local drafts and site posts alike. The tests need neither a site nor an app state. Key order
// counts in places, since ordered_json compares its entries in sequence.
class DraftRecordTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void draftKeys() {
    // An explicit key wins over the post id, so 42 with "dynamic-t9" gives "dynamic-t9". Without
    // one, an id gives "post.42" and id 0 gives "new".
    QCOMPARE(draft_record::draftKey(0, QString()), QStringLiteral("new"));
    QCOMPARE(draft_record::draftKey(42, QString()), QStringLiteral("post.42"));
    QCOMPARE(draft_record::draftKey(42, QStringLiteral("dynamic-t9")), QStringLiteral("dynamic-t9"));
  }

  void statusAndFontSize_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("oldStatus");
    QTest::addColumn<double>("fontSize");
    QTest::newRow("empty record") << "{}"
                                  << "draft"
                                  << "draft" << 14.0;
    // A rejected post can only go back in as "pending", while oldStatus remembers "rejected". The
    // size 5 is raised to the lower bound 10.
    QTest::newRow("rejected") << "{\"status\":\"rejected\",\"oldStatus\":\"rejected\",\"editor_font_size\":5}"
                              << "pending"
                              << "rejected" << 10.0;
    // Trash follows the same rule as rejected, and the size 40 is cut to the upper bound 28.
    QTest::newRow("trash") << "{\"status\":\"trash\",\"oldStatus\":\"trash\",\"editor_font_size\":40}"
                           << "pending"
                           << "trash" << 28.0;
    // A size stored as text is still read as a number. The missing oldStatus becomes "draft" and
    // is not copied from status.
    QTest::newRow("future") << "{\"status\":\"future\",\"editor_font_size\":\"18\"}"
                            << "future"
                            << "draft" << 18.0;
    QTest::newRow("unreadable size") << "{\"status\":\"publish\",\"editor_font_size\":\"big\"}"
                                     << "publish"
                                     << "draft" << 14.0;
    // An array is read like an empty record, so every value falls back to its default.
    QTest::newRow("not a map") << "[1,2]"
                               << "draft"
                               << "draft" << 14.0;
  }
  void statusAndFontSize() {
    QFETCH(QString, stored);
    const DraftRecord draft = DraftRecord::read(Json::parse(stored.toStdString()));
    QTEST(draft.status, "status");
    QTEST(draft.oldStatus, "oldStatus");
    QTEST(draft.fontSize, "fontSize");
  }

  void plainTextBodies_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("content");
    // The text is escaped and wrapped in one paragraph. "\r\n" must count as a single break, so
    // "b\r\nc\rd" gives two <br> and not three.
    QTest::newRow("older plain text") << "{\"html\":false,\"content\":\"a<b\\r\\nc\\rd\"}"
                                      << "<p>a&lt;b<br>c<br>d</p>";
    // content_format outranks the older html flag, so this body is not escaped although html is
    // false.
    QTest::newRow("html format wins")
        << "{\"html\":false,\"content_format\":\"html\",\"content\":\"<b>x</b>\"}"
        << "<b>x</b>";
    // With neither key the body counts as HTML and its trailing newline is kept.
    QTest::newRow("no keys is html") << "{\"content\":\"<b>x</b>\\n\"}"
                                     << "<b>x</b>\n";
  }
  void plainTextBodies() {
    QFETCH(QString, stored);
    QTEST(DraftRecord::read(Json::parse(stored.toStdString())).content, "content");
  }

  void categoriesAndCarriedKeys() {
    const DraftRecord draft = DraftRecord::read(Json::parse(
        "{\"category_ids\":[3,\"7\",\"x\",true,3],\"dynamic_task_id\":\"t1\",\"dynamic_template_id\":null, "
        "\"source_materials\":[{\"url\":\"https://a.example/\"},\"text\"],\"guide_ai_images\":\"true\"}"));
    // The text "7" is read as 7, while "x" and true both become 0. Repeats are then dropped in
    // order of first appearance, so five entries leave 3, 7 and 0.
    QCOMPARE(draft.categoryIds, (QList<qint64>{3, 7, 0}));
    const Json carried = Json::parse("{\"dynamic_task_id\":\"t1\"}");
    const Json materials = Json::parse("[{\"url\":\"https://a.example/\"}]");
    const Json nullIds = Json::parse("{\"category_ids\":null}");
    const Json textIds = Json::parse("{\"category_ids\":\"3,4\"}");
    // The template id is null and is therefore not carried, which leaves the task id alone.
    QCOMPARE(draft.carried, carried);
    // Only the map survives among the materials; the loose text entry is dropped.
    QCOMPARE(draft.sourceMaterials, materials);
    // The text "true" does not switch the flag on; it would have to be more than a string that
    // reads so.
    QVERIFY(!draft.guideAiImages);
    // Null counts as no categories, but text in place of a list raises FormatError instead of
    // being split at the comma.
    QVERIFY(DraftRecord::read(nullIds).categoryIds.isEmpty());
    QVERIFY_THROWS_EXCEPTION(FormatError, DraftRecord::read(textIds));
  }

  void storedFormRoundTrips() {
    DraftRecord draft;
    draft.title = QStringLiteral(" 标题 ");
    draft.content = QStringLiteral("<p>正文</p>");
    draft.tagText = QStringLiteral("a，b");
    draft.status = QStringLiteral("future");
    draft.schedule = QStringLiteral("2030-01-02 03:04:05");
    draft.categoryIds = {9, 2};
    draft.htmlMode = true;
    draft.fontSize = 17.8;
    // The version is put before the task id on purpose, so that the stored form has to reorder
    // them.
    draft.carried = Json::parse("{\"dynamic_template_version\":3,\"dynamic_task_id\":\"t1\"}");
    const Json stored = draft.toJson(12, 7, QDateTime(QDate(2026, 12, 21), QTime(18, 0, 1, 5)));
    QStringList keys;
    for (const auto& [key, value] : stored.items()) keys << QString::fromStdString(key);
    // The two carried keys fill positions 0 and 1, so the record's own keys begin at position 2
    // with id, owner and title.
    QCOMPARE(keys.first(), QStringLiteral("dynamic_task_id"));
    QCOMPARE(keys.mid(2, 3), (QStringList{"id", "owner", "title"}));
    QCOMPARE(keys.last(), QStringLiteral("saved_at"));
    QCOMPARE(stored["editor_mode"], Json("source"));
    // The size is truncated, not rounded: 17.8 is stored as 17.
    QCOMPARE(stored["editor_font_size"], Json(17));
    QCOMPARE(stored["saved_at"], Json("2026-12-21T18:00:01.005"));
    DraftRecord back = DraftRecord::read(stored);
    QCOMPARE(back.fontSize, 17.0);
    // The size lost its fraction and the carried keys changed order, so both are set back before
    // the whole records are compared. The remaining fields, the spaces around the title included,
    // must survive unaided.
    back.fontSize = draft.fontSize;
    const Json carried = Json::parse("{\"dynamic_task_id\":\"t1\",\"dynamic_template_version\":3}");
    QCOMPARE(back.carried, carried);  // in the fixed order
    back.carried = draft.carried;
    QCOMPARE(back, draft);
  }

  void sitePostRecord() {
    const Json post = Json::parse(
        "{\"id\":12,\"title\":\"T\",\"content\":\"<p>x</p>\",\"thumb\":\"\",\"status\":\"rejected\", "
        "\"user_id\":7,\"updated_at\":\"2026-12-20 10:00:00\",\"created_at\":\"2026-12-19T02:00:00Z\", "
        "\"categories\":[{\"id\":5,\"name\":\"A\"},{\"id\":\"2\"}],\"tags\":[{\"name\":\"甲\"},{\"name\":"
        "\"乙\"}]}");
    const Json record = draft_record::fromSitePost(post);
    // The baseline is the fingerprint of the site post itself, not of the draft record made from
    // it.
    QCOMPARE(record["baseline"], Json(authoring::postFingerprint(post).toStdString()));
    // The version is the post's updated_at, taken over letter for letter.
    QCOMPARE(record["version"], Json("2026-12-20 10:00:00"));
    // Category objects are reduced to their ids, with the text "2" turned into a number.
    QCOMPARE(record["category_ids"], Json::parse("[5,2]"));
    QCOMPARE(record["tag_text"], Json("甲, 乙"));
    // The creation time is given in UTC and comes out eight hours later, so 02:00 becomes 10:00 on
    // the same day, without the zone mark.
    QCOMPARE(record["schedule"], Json("2026-12-19 10:00:00"));
    const DraftRecord draft = DraftRecord::read(record);
    // fromSitePost leaves the status rule to read, which turns "rejected" into "pending" and keeps
    // the original in oldStatus.
    QCOMPARE(draft.status, QStringLiteral("pending"));
    QCOMPARE(draft.oldStatus, QStringLiteral("rejected"));
    QVERIFY(!draft.htmlMode);
  }
};

// No GUI application is started, as the records need only core types.
QTEST_GUILESS_MAIN(DraftRecordTest)
#include "tst_draft_record.moc"
