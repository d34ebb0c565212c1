// The profile form against the fake site: what it loads, what a save sends, what it refuses, the
// upload reply shapes and an account switch during a step.
#include <QtTest>

#include "account_helper.h"
#include "core/account/uploaded_url.h"
#include "core/state/app_state.h"
#include "pages/account/profile_form_state.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

namespace {

// A loaded form over the fixture's state.
std::unique_ptr<ProfileFormState> openForm(AccountFixture& fixture) {
  // Feedback is attached before the state is set, so messages and questions land in the fixture's
  // lists from the first step of the load.
  auto form = std::make_unique<ProfileFormState>();
  fixture.attach(form->feedback());
  form->setAppState(fixture.state.get());
  QElapsedTimer clock;
  // The wait ends when the form is loaded, its pane shows an error, or about 20 seconds have
  // passed. The form is returned in all three cases, so a failed load shows up as a failed check
  // in the calling test and not as a hang.
  clock.start();
  while (!form->loaded() && !form->pane()->hasError() && clock.elapsed() < 20000) QTest::qWait(10);
  return form;
}

// Parses each update body the site recorded, in the order requested. The record is never reset
// within a fixture, so counts add up over a whole test, also across two forms that share it.
QList<Json> updates(AccountFixture& fixture) {
  QList<Json> bodies;
  for (const RecordedRequest& request : fixture.site.site->requestsTo("/api/v1/user/update"))
    bodies.append(request.json());
  return bodies;
}

}  // namespace

// Each slot is one test, and a slot with a matching _data slot runs once per row. Tests that need
// the site build their own AccountFixture, so recorded requests, messages and questions start
// empty.
class ProfileFormTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void fieldsOfRecord_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("fields");
    QTest::newRow("own members")
        << R"({"nickname":"a","description":"b","website":"c","location":"d","sex":"male","avatar":"x","banner":"y"})"
        << R"({"nickname":"a","description":"b","website":"c","location":"d","sex":"male","avatar":"x","banner":"y"})";
    // A null member counts as missing, so website comes from meta. Whatever neither place supplies
    // becomes an empty string, except sex, which becomes "secret".
    QTest::newRow("meta map, null member")
        << R"({"nickname":"a","website":null,"meta":{"website":"https://w","location":"杭州"}})"
        << R"({"nickname":"a","description":"","website":"https://w","location":"杭州","sex":"secret","avatar":"","banner":""})";
    // Meta may also be a list of key/value pairs. The pair with a null key and the bare string are
    // passed over without spoiling the valid description.
    QTest::newRow("meta list")
        << R"({"meta":[{"key":"description","value":"简介"},{"key":null,"value":"z"},"junk"]})"
        << R"({"nickname":"","description":"简介","website":"","location":"","sex":"secret","avatar":"","banner":""})";
    // A record that is no object at all still gives the full set of seven fields with their
    // defaults.
    QTest::newRow("not a map")
        << R"([1,2])"
        << R"({"nickname":"","description":"","website":"","location":"","sex":"secret","avatar":"","banner":""})";
  }
  void fieldsOfRecord() {
    QFETCH(QString, record);
    QFETCH(QString, fields);
    // Comparing dumps makes key order part of the check, because ordered_json keeps insertion
    // order: the result must run from nickname to banner just as the rows spell it.
    QCOMPARE(profile_form::fieldsOf(Json::parse(record.toStdString())).dump(),
             Json::parse(fields.toStdString()).dump());
  }

  void uploadedUrl_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("address");
    // A path without a host is joined to the origin passed as the second argument.
    QTest::newRow("relative url") << R"({"data":{"url":"/storage/a.jpg"}})"
                                  << "https://site.example/storage/a.jpg";
    // An empty string is still a value, so link is not consulted; only a null url, as in the next
    // row, falls through to link.
    QTest::newRow("empty url wins") << R"({"data":{"url":"","link":"https://x/a.jpg"}})"
                                    << "";
    QTest::newRow("null url, link") << R"({"data":{"url":null,"link":"https://x/b.jpg"}})"
                                    << "https://x/b.jpg";
    QTest::newRow("top-level link") << R"({"link":"https://x/c.jpg"})"
                                    << "https://x/c.jpg";
    // A data member that is a list, with no link beside it, gives an empty address and no
    // exception.
    QTest::newRow("nothing") << R"({"data":[]})"
                             << "";
  }
  void uploadedUrl() {
    QFETCH(QString, reply);
    QFETCH(QString, address);
    QCOMPARE(account::uploadedUrl(Json::parse(reply.toStdString()), "https://site.example"), address);
  }

  // Only changed keys go, the nickname trimmed and the introduction as typed; the shell's user
  // follows; a second save without changes sends nothing and still reports success.
  void saveSendsChangedKeys() {
    AccountFixture fixture;
    auto form = openForm(fixture);
    QCOMPARE(form->website(), QStringLiteral("https://mia.example"));
    form->setNickname("  小米娅  ");
    form->setDescription("  前面有空格");
    await(form->saveProfile());
    QCOMPARE(fixture.questions, QStringList{"保存个人资料？"});
    QCOMPARE(fixture.messages, QStringList{"个人资料已保存"});
    QCOMPARE(updates(fixture).size(), 1);
    // The website read above is absent from the body because it did not change, while the id goes
    // along with the changed keys. The spaces before the description survive, those around the
    // nickname do not.
    QCOMPARE(updates(fixture).first().dump(),
             Json::parse(R"({"id":7,"nickname":"小米娅","description":"  前面有空格"})").dump());
    QCOMPARE(fixture.state->userMap().value("nickname").toString(), QStringLiteral("小米娅"));
    QVERIFY(!form->busy());

    // This holds only if the first save made the sent values the new point of comparison;
    // otherwise the same two keys would go out again and the count would be 2.
    await(form->saveProfile());
    QCOMPARE(updates(fixture).size(), 1);
    QCOMPARE(fixture.messages.size(), 2);
    QCOMPARE(fixture.messages.last(), QStringLiteral("个人资料已保存"));
  }

  void refusedSaves() {
    AccountFixture fixture;
    auto form = openForm(fixture);
    // A blank nickname is refused before any question.
    form->setNickname("   ");
    await(form->saveProfile());
    QCOMPARE(fixture.messages, QStringList{"昵称不能为空"});
    QVERIFY(fixture.questions.isEmpty());

    // A website that is not http(s) blocks the save whether or not it changed.
    form->setNickname("米娅");
    // The first form has already loaded its record, so the changed website is seen only by a form
    // opened afterwards.
    fixture.account->profile["meta"]["website"] = "ftp://mia.example";
    auto stale = openForm(fixture);
    await(stale->saveProfile());
    QCOMPARE(fixture.messages.last(), QStringLiteral("个人网站请填写有效的 HTTP/HTTPS 地址"));
    QVERIFY(updates(fixture).isEmpty());
    QCOMPARE(stale->website(), QStringLiteral("ftp://mia.example"));
    // An empty website passes the check, so clearing the field is enough to unblock the save.
    stale->setWebsite("");
    await(stale->saveProfile());
    QCOMPARE(updates(fixture).size(), 1);

    // A declined confirmation sends nothing.
    fixture.attach(form->feedback(), false);
    form->setLocation("北京");
    await(form->saveProfile());
    // The one update counted here is the stale form's; the declined save added none.
    QCOMPARE(updates(fixture).size(), 1);
  }

  // A value outside the five shows as 秘密 and is only sent once the user picks one.
  void unknownSexKept() {
    AccountFixture fixture;
    fixture.account->profile["sex"] = "robot";
    auto form = openForm(fixture);
    // Index 0 is both the fallback shown for "robot" and the real choice "secret", so the index
    // alone cannot tell whether the user picked it.
    QCOMPARE(form->sexIndex(), 0);
    form->setLocation("北京");
    await(form->saveProfile());
    QVERIFY(!updates(fixture).last().contains("sex"));
    // Picking the index already shown must still count as a choice. A setter that returned early
    // on an equal index would leave "robot" on the site and the next body without sex.
    form->setSexIndex(0);
    await(form->saveProfile());
    // The location is not repeated, since the save before it already stored it.
    QCOMPARE(updates(fixture).last().dump(), Json::parse(R"({"id":7,"sex":"secret"})").dump());
  }

  void uploadReplies_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reply");  // empty: the fake keeps the picture and answers its path
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("message");
    // The %1 stands for the fake site's origin, filled in when the row is checked.
    QTest::newRow("avatar, site path") << "avatar"
                                       << ""
                                       << "%1/uploads/1.jpg"
                                       << ""
                                       << "";
    QTest::newRow("banner, link") << "banner"
                                  << R"({"code":0,"data":{"link":"https://cdn.example/b.jpg"}})"
                                  << ""
                                  << "https://cdn.example/b.jpg"
                                  << "";
    // An uploaded picture must have an https address; plain http is refused although the site
    // answered with success.
    QTest::newRow("plain http") << "avatar"
                                << R"({"code":0,"data":{"url":"http://cdn.example/a.jpg"}})"
                                << ""
                                << ""
                                << "网站未返回有效图片地址";
    // The empty url wins over a usable link, as in uploadedUrl, so the upload ends with the
    // message for an invalid address.
    QTest::newRow("empty url") << "avatar"
                               << R"({"code":0,"data":{"url":"","link":"https://cdn.example/a.jpg"}})"
                               << ""
                               << ""
                               << "网站未返回有效图片地址";
    QTest::newRow("site refuses") << "banner"
                                  << R"({"code":413,"message":"图片过大"})"
                                  << ""
                                  << ""
                                  << "图片过大";
  }
  void uploadReplies() {
    QFETCH(QString, kind);
    QFETCH(QString, reply);
    QFETCH(QString, avatar);
    QFETCH(QString, banner);
    QFETCH(QString, message);
    AccountFixture fixture;
    if (!reply.isEmpty()) {
      const Json answer = Json::parse(reply.toStdString());
      // Code 0 travels as HTTP 200, and any other code doubles as the HTTP status, so the 413 row
      // refuses in both places.
      const int status = answer["code"] == 0 ? 200 : answer["code"].get<int>();
      // The answer and status are captured by value because the handler runs after this block has
      // ended.
      fixture.account->uploadReply = [answer, status](const RecordedRequest&) {
        return FakeReply::json(answer, status);
      };
    }
    auto form = openForm(fixture);
    const QString picture = fixture.pictureFile();
    // A lambda coroutine reads its captures from the lambda object, so it is stored in the
    // feedback, where it outlives the awaited upload.
    form->feedback().pickImage = [picture]() -> QCoro::Task<QString> { co_return picture; };
    await(form->uploadPicture(kind));
    // For rows without a %1, arg returns the text unchanged, so an empty expectation stays empty.
    QCOMPARE(form->avatar(), avatar.arg(fixture.site.site->origin()));
    QCOMPARE(form->banner(), banner);
    QCOMPARE(fixture.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // The question comes before the upload, so it is asked once even in the rows where the site's
    // answer is then refused.
    QCOMPARE(fixture.questions, QStringList{"使用这张图片？"});
    QVERIFY(!form->busy());
    // One multipart request: the file part named for the kind and the type field.
    const RecordedRequest sent = fixture.site.site->requestsTo("/api/v1/user/uploadImage").value(0);
    QVERIFY(sent.body.contains("name=\"type\"\r\n\r\n" + kind.toUtf8()));
    // The file part is called "avatar" for an avatar but "image" for a banner; only the type field
    // carries the word "banner".
    QVERIFY(sent.body.contains(kind == "avatar" ? "name=\"avatar\"; filename=\"upload.jpg\""
                                                : "name=\"image\"; filename=\"upload.jpg\""));
    // Nothing reaches the site's record before a save.
    QVERIFY(updates(fixture).isEmpty());
  }

  // Declining the prepared picture, or choosing none, ends quietly.
  void uploadDeclined() {
    AccountFixture fixture;
    auto form = openForm(fixture);
    // An empty path stands for a picker closed without a choice.
    form->feedback().pickImage = []() -> QCoro::Task<QString> { co_return QString(); };
    await(form->uploadPicture("avatar"));
    fixture.attach(form->feedback(), false);
    const QString picture = fixture.pictureFile();
    form->feedback().pickImage = [picture]() -> QCoro::Task<QString> { co_return picture; };
    await(form->uploadPicture("avatar"));
    // Checked once for both attempts: neither the empty choice nor the declined question may leave
    // a message.
    QVERIFY(fixture.messages.isEmpty());
    QVERIFY(fixture.site.site->requestsTo("/api/v1/user/uploadImage").isEmpty());
  }

  // The site's session belongs to another account by the time the save is confirmed back: the
  // save stands, the shell's user is not replaced, and the user hears that the sync did not finish.
  void accountSwitchDuringSave() {
    AccountFixture fixture;
    auto form = openForm(fixture);
    // The account changes inside the update's own reply, so the save succeeds as user 7 and
    // whatever reads the profile next finds user 8.
    fixture.site.site->on("POST", "/api/v1/user/update", [&](const RecordedRequest&) {
      fixture.account->profile["id"] = 8;
      fixture.account->profile["nickname"] = "诺亚";
      return FakeReply::json(Json{{"code", 0}});
    });
    form->setNickname("换号了");
    await(form->saveProfile());
    // Order matters: the unfinished sync is reported first, then the save's success, which it does
    // not cancel.
    QCOMPARE(fixture.messages, (QStringList{"资料已保存，聊天同步暂未完成：账号已切换", "个人资料已保存"}));
    QCOMPARE(fixture.state->uid(), 7);
    // The old nickname shows that the state took neither the typed name nor the one of account 8.
    QCOMPARE(fixture.state->userMap().value("nickname").toString(), QStringLiteral("米娅"));
    QVERIFY(!form->busy());
  }
};

QTEST_MAIN(ProfileFormTest)
#include "tst_profile_form.moc"
