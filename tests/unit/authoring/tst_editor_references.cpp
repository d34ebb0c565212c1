// Poll and lottery references against the TLS fake site: the list reads and their pages, a search
// that overtakes a slower page, creating and editing polls on the site, and a change of account
// while the dialog is open.
#include <QSignalSpy>
#include <QtTest>

#include "authoring_helper.h"
#include "core/editor/editor_references.h"
#include "core/net/site_api.h"
#include "core/state/app_state.h"
#include "fake_site_polls.h"
#include "pages/authoring/dialogs/reference_dialog_state.h"
#include "pages/authoring/post_editor_state.h"

using Json = nlohmann::ordered_json;

namespace {

// An editor, a fake site with polls and, by default, an account that may edit them. Tests add
// polls or lotteries to the site, open a dialog, wait with settle() and then check the rows, the
// body and the requests the site recorded.
struct PollsFixture {
  explicit PollsFixture(bool editsPolls = true) {
    if (editsPolls) {
      // The permission is put into the user's record before the login, so the account has it from
      // the start.
      base.site.users["mia"]["permissions"] = Json::array({Json{{"name", "edit_polls"}}});
      base.switchTo(QStringLiteral("mia"));
    }
    polls = std::make_unique<FakeSitePolls>(*base.site.site);
    // The fake site treats user 7 as the one logged in, so polls added with author 7 are the
    // account's own and those with 8 someone else's.
    polls->user = Json{{"id", 7}};
    editor = base.openEditor();
    editor->setHtmlMode(true);
    editor->setContent(QStringLiteral("<p>正文</p>"));
    // The caret is just behind "<p>", so an inserted reference comes before "正文".
    editor->setSelection(3, 3);
  }
  // A dialog opened and its first page read.
  std::unique_ptr<ReferenceDialogState> open(bool lottery) {
    auto dialog = std::make_unique<ReferenceDialogState>();
    dialog->setEditor(editor.get());
    dialog->open({{"lottery", lottery}});
    settle(*dialog);
    return dialog;
  }
  // On a timeout the macro by default returns from settle() alone: the test is marked as failed,
  // but its next lines still run.
  static void settle(ReferenceDialogState& dialog) { QTRY_VERIFY_WITH_TIMEOUT(!dialog.loading(), 30000); }
  // In spite of its name it serves the create and update paths as well. Requests come in order of
  // arrival, so last() is the newest.
  QList<RecordedRequest> reads(const char* path) const {
    return base.site.site->requestsTo(QStringLiteral("/api/v1/") + QLatin1String(path));
  }

  // Declared first so that it is destroyed last: the fake polls hold on to its site, and the
  // editor was opened from it.
  AuthoringFixture base;
  std::unique_ptr<FakeSitePolls> polls;
  std::unique_ptr<PostEditorState> editor;
};

QString role(const RecordListModel& model, int row, const char* name) {
  // The role number is looked up backwards from its name. A name the model lacks gives 0, which is
  // Qt::DisplayRole, so a misspelt name shows up as a wrong text, not as an error.
  const QHash<int, QByteArray> roles = model.roleNames();
  return model.data(model.index(row), roles.key(name)).toString();
}

}  // namespace

// The dialogs work over real requests, so results are waited for with the QTRY macros or settle().
// Where a request must not be sent, the test looks at what the site recorded as well as at the
// message.
class EditorReferencesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listsPagesAndInserts() {
    PollsFixture fixture;
    // 17 lotteries at 15 a page make two pages of 15 and 2. The last one added is the one already
    // drawn, and it comes first in the list.
    for (int i = 0; i < 17; ++i) fixture.polls->addLottery(QStringLiteral("抽奖%1").arg(i), i == 16);
    fixture.polls->addPoll(7, QStringLiteral("我的投票"), {"甲", "乙"}, true, true);
    fixture.polls->addPoll(8, QStringLiteral("别人的投票"), {"甲", "乙"});

    auto lotteries = fixture.open(true);
    QCOMPARE(lotteries->heading(), QStringLiteral("插入抽奖"));
    // The account may edit polls, but the lottery list offers no editing.
    QVERIFY(!lotteries->canEditPolls());
    QCOMPARE(lotteries->rows()->count(), 15);
    QCOMPARE(lotteries->pages(), 2);
    QVERIFY(role(*lotteries->rows(), 0, "title").endsWith(u"  抽奖16"));
    QCOMPARE(role(*lotteries->rows(), 0, "subtitle"), QStringLiteral("已开奖"));
    const RecordedRequest first = fixture.reads("lottery/list").last();
    QCOMPARE(first.queryItem("per_page"), QStringLiteral("15"));
    QCOMPARE(first.queryItem("include"), QStringLiteral("user"));
    // Lotteries are not limited to the account's own, and without a search the parameter is left
    // out, not sent empty.
    QVERIFY(!first.query().hasQueryItem("user_id") && !first.query().hasQueryItem("search"));
    lotteries->nextPage();
    PollsFixture::settle(*lotteries);
    QCOMPARE(lotteries->page(), 2);
    QCOMPARE(lotteries->rows()->count(), 2);
    // A search of spaces counts as none: no parameter is sent, but submitting it still goes back
    // from page 2 to page 1.
    lotteries->setSearch(QStringLiteral("  "));
    lotteries->submitSearch();
    PollsFixture::settle(*lotteries);
    QCOMPARE(lotteries->page(), 1);
    QVERIFY(!fixture.reads("lottery/list").last().query().hasQueryItem("search"));

    auto polls = fixture.open(false);
    QCOMPARE(polls->heading(), QStringLiteral("插入我的投票"));
    QVERIFY(polls->canEditPolls());
    // Polls are asked for by author, which is why the one added for user 8 does not appear.
    QCOMPARE(fixture.reads("poll/list").last().queryItem("user_id"), QStringLiteral("7"));
    QCOMPARE(polls->rows()->count(), 1);
    QCOMPARE(role(*polls->rows(), 0, "subtitle"), QStringLiteral("图片模式 · 多选"));
    QSignalSpy closed(polls.get(), &EditorDialogState::finished);
    polls->insert(0);
    QCOMPARE(closed.size(), 1);
    // The poll of user 7 was added first and has the lowest id.
    const QString id = QString::number(fixture.polls->polls.firstKey());
    QCOMPARE(fixture.editor->content(), "<p>[poll id=\"" + id + "\"][/poll]正文</p>");

    // No page count reads as one page; an empty list has none to show.
    fixture.polls->omitPageCount = true;
    fixture.polls->polls.clear();
    polls->reload();
    PollsFixture::settle(*polls);
    QCOMPARE(polls->pages(), 1);
    QCOMPARE(polls->rows()->count(), 0);
  }

  // Zero, a negative number and a missing count all become 1, so there is at least one page. A
  // number sent as text is read too, and 250000 is cut to 100000.
  void pageCountsAreClamped() {
    const auto pages = [](const char* json) { return editor_references::readList(Json::parse(json)).pages; };
    QCOMPARE(pages(R"({"data":[],"meta":{"pagination":{"total_pages":0}}})"), 1);
    QCOMPARE(pages(R"({"data":[],"meta":{"pagination":{"total_pages":-3}}})"), 1);
    QCOMPARE(pages(R"({"data":[],"meta":{"pagination":{"total_pages":"250000"}}})"), 100000);
    QCOMPARE(pages(R"({"data":[]})"), 1);
  }

  void searchOvertakesASlowerPage() {
    PollsFixture fixture;
    fixture.polls->addLottery(QStringLiteral("春"), false);
    fixture.polls->addLottery(QStringLiteral("夏"), false);
    auto slow = ReplyGate::make();
    auto search = ReplyGate::make();
    // The gates are used in the order of the list requests: the first page waits for slow, the
    // search for search.
    fixture.polls->listGates << slow << search;
    ReferenceDialogState dialog;
    dialog.setEditor(fixture.editor.get());
    // Opened by hand, since the fixture's open() would wait for a reply that is still held back.
    dialog.open({{"lottery", true}});
    // The first request must have reached the site before the search starts, or the two could take
    // each other's gate.
    QVERIFY(fixture.base.site.site->waitForRequestsTo("/api/v1/lottery/list", 1));
    dialog.setSearch(QStringLiteral(" 夏 "));
    dialog.submitSearch();
    QVERIFY(fixture.base.site.site->waitForRequestsTo("/api/v1/lottery/list", 2));
    QCOMPARE(fixture.reads("lottery/list").last().queryItem("search"), QStringLiteral("夏"));
    // The first page answers first and is dropped: the dialog still waits for the search.
    slow->open();
    QVERIFY(dialog.loading());
    search->open();
    PollsFixture::settle(dialog);
    // The first page would have brought both lotteries, so a single row shows that the search
    // result is the one displayed.
    QCOMPARE(dialog.rows()->count(), 1);
    QVERIFY(role(*dialog.rows(), 0, "title").endsWith(u"夏"));
  }

  void createsAndEditsPolls() {
    PollsFixture fixture;
    // A reference to the site's own record, so the votes set next are what the dialog will read.
    Json& mine = fixture.polls->addPoll(7, QStringLiteral("旧投票"), {"一"});
    mine["options"][0]["votes"] = 4;
    auto dialog = fixture.open(false);

    // A new poll: two empty options that cannot be removed until there is a third.
    dialog->edit(-1);
    // The form does not have to be there as soon as edit() returns, so the test waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->poll(), 30000);
    PollDialogState* form = dialog->poll();
    QVERIFY(form->creating());
    QCOMPARE(form->optionCount(), 2);
    QVERIFY(!form->canRemoveOption());
    form->addOption();
    QVERIFY(form->canRemoveOption());
    form->removeOption(2);
    form->setTitle(QStringLiteral("新投票"));
    form->setOptionText(0, QStringLiteral("甲"));
    // Two equal options are refused before anything is sent, as the empty list of create requests
    // shows.
    form->setOptionText(1, QStringLiteral("甲"));
    form->save();
    QTRY_VERIFY_WITH_TIMEOUT(!form->error().isEmpty(), 30000);
    QCOMPARE(form->error(), QStringLiteral("选项需为 1～255 个字符且不能重复"));
    QCOMPARE(fixture.reads("poll/create").size(), 0);
    form->setOptionText(1, QStringLiteral("乙"));
    QSignalSpy saved(form, &PollDialogState::saved);
    // Counted before saving, so that the reload after it shows as exactly one more request.
    const int listed = int(fixture.reads("poll/list").size());
    form->save();
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 30000);
    const Json created = fixture.reads("poll/create").last().json();
    // A new poll has no id yet; an update, further down, sends one.
    QVERIFY(!created.contains("id"));
    QCOMPARE(created["title"], Json("新投票"));
    QCOMPARE(created["options"].size(), 2u);
    dialog->closePoll();
    // The list reloads the same page; the body is untouched until "插入".
    QTRY_COMPARE_WITH_TIMEOUT(int(fixture.reads("poll/list").size()), listed + 1, 30000);
    PollsFixture::settle(*dialog);
    QCOMPARE(dialog->rows()->count(), 2);
    QCOMPARE(fixture.editor->content(), QStringLiteral("<p>正文</p>"));

    // Editing a poll of one option: its site keys go back, the added option has none.
    const int row = role(*dialog->rows(), 0, "title").contains(u"旧投票") ? 0 : 1;
    dialog->edit(row);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->poll(), 30000);
    // Taken again after each edit(); the pointer from before closePoll() is not used any more.
    form = dialog->poll();
    QVERIFY(!form->creating());
    QCOMPARE(form->title(), QStringLiteral("旧投票"));
    // The poll has one option on the site, and the form fills it up to two rows.
    QCOMPARE(form->optionCount(), 2);
    form->setOptionText(1, QStringLiteral("二"));
    QSignalSpy updated(form, &PollDialogState::saved);
    form->save();
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, 30000);
    const Json sent = fixture.reads("poll/update").last().json();
    QCOMPARE(sent["id"], mine["id"]);
    // The votes are not something the test entered: they came from the site and go back unchanged
    // with the first option.
    QCOMPARE(sent["options"][0]["votes"], Json(4));
    QVERIFY(sent["options"][0].contains("id") && !sent["options"][1].contains("id"));
    dialog->closePoll();

    // A site refusal keeps the entries and gives the inputs back.
    fixture.polls->polls[mine["id"].get<qint64>()]["user_id"] = 8;
    dialog->edit(row);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->poll(), 30000);
    form = dialog->poll();
    form->setTitle(QStringLiteral("改名"));
    form->save();
    QTRY_COMPARE_WITH_TIMEOUT(form->error(), QStringLiteral("只能修改自己的投票"), 30000);
    QVERIFY(!form->saving());
    QCOMPARE(form->title(), QStringLiteral("改名"));
  }

  void withoutThePermission() {
    PollsFixture fixture(false);
    auto dialog = fixture.open(false);
    QVERIFY(!dialog->canEditPolls());
    // Built directly, without the dialog's edit(). No poll is passed, so it would be a new one,
    // and the current jar generation ties it to this login.
    PollDialogState form(fixture.editor.get(), std::nullopt, fixture.base.state->site().jarGeneration());
    // The title and both options are valid, which leaves the missing permission as the reason for
    // the refusal.
    form.setTitle(QStringLiteral("题"));
    form.setOptionText(0, QStringLiteral("甲"));
    form.setOptionText(1, QStringLiteral("乙"));
    form.save();
    QTRY_COMPARE_WITH_TIMEOUT(form.error(), QStringLiteral("此账号没有编辑投票权限"), 30000);
    QCOMPARE(fixture.reads("poll/create").size(), 0);
  }

  void accountSwitchMidDialog() {
    PollsFixture fixture;
    fixture.polls->addPoll(7, QStringLiteral("我的投票"), {"甲", "乙"});
    auto dialog = fixture.open(false);
    QCOMPARE(dialog->rows()->count(), 1);
    dialog->edit(0);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->poll(), 30000);
    PollDialogState* form = dialog->poll();

    // A logout and a new login of the same account while the dialog is open.
    fixture.base.switchTo(QStringLiteral("mia"));
    dialog->insert(0);
    QCOMPARE(dialog->error(), editor_references::accountSwitched);
    QCOMPARE(fixture.editor->content(), QStringLiteral("<p>正文</p>"));
    // The open form belongs to the earlier login as well and is refused on its own, with no update
    // sent.
    form->save();
    QTRY_COMPARE_WITH_TIMEOUT(form->error(), editor_references::accountSwitched, 30000);
    QCOMPARE(fixture.reads("poll/update").size(), 0);
    const int listed = int(fixture.reads("poll/list").size());
    dialog->reload();
    // The reload is turned down at once: loading does not start, no request goes out and the rows
    // already shown stay.
    QVERIFY(!dialog->loading());
    QCOMPARE(int(fixture.reads("poll/list").size()), listed);
    QCOMPARE(dialog->rows()->count(), 1);
  }
};

QTEST_MAIN(EditorReferencesTest)
#include "tst_editor_references.moc"
