// The security form against the fake site: what the checks refuse, what goes to the site, the
// site's refusals (a wrong password, a second factor it wants first) and the logout after success.
#include <QtTest>

#include "account_helper.h"
#include "core/state/app_state.h"
#include "pages/account/security_form_state.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

class SecurityFormTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Rows come in near pairs around each rule: five against six characters for the length, then one
  // row each for a differing confirmation and a missing current password.
  void passwordChecks_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("ready");
    QTest::newRow("five characters") << "old"
                                     << "12345"
                                     << "12345" << false;
    QTest::newRow("six characters") << "old"
                                    << "123456"
                                    << "123456" << true;
    // The two emoji take two UTF-16 units each, so QString::size() gives 3 + 4 = 7 and would pass
    // a minimum of six. Counted as code points the password has 5 and is refused.
    QTest::newRow("five code points in seven units") << "old"
                                                     << "密码😀😀码"
                                                     << "密码😀😀码" << false;
    QTest::newRow("confirmation differs") << "old"
                                          << "1234567"
                                          << "1234568" << false;
    QTest::newRow("no current password") << ""
                                         << "123456"
                                         << "123456" << false;
  }
  void passwordChecks() {
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, confirmation);
    QFETCH(bool, ready);
    QCOMPARE(security_form::passwordReady(current, next, confirmation), ready);
  }

  void emailChecks() {
    // Spaces around the address do not count against it. The two lines below each break one
    // condition: an address without an @, then an empty password.
    QVERIFY(security_form::emailReady("  a@b.example ", "pw"));
    QVERIFY(!security_form::emailReady("ab.example", "pw"));
    QVERIFY(!security_form::emailReady("a@b.example", ""));
  }

  // Refused input asks nothing and sends nothing.
  void refusedInput() {
    AccountFixture fixture;
    SecurityFormState form;
    fixture.attach(form.feedback());
    form.setAppState(fixture.state.get());
    form.setCurrentPassword("secret");
    // The confirmation matches and the current password is filled in, so the length alone causes
    // the refusal.
    form.setNewPassword("12345");
    form.setConfirmPassword("12345");
    await(form.changePassword());
    // The text has the letters "at" but no @ sign, which is what the check looks for.
    form.setEmail("没有at");
    form.setEmailPassword("secret");
    await(form.changeEmail());
    // Each refused call leaves exactly one message, in the order of the calls.
    QCOMPARE(fixture.messages,
             (QStringList{"请填写当前密码，并确认两次新密码相同且至少6位", "请填写有效邮箱及当前密码"}));
    QVERIFY(fixture.questions.isEmpty());
    QVERIFY(fixture.site.site->requestsTo("/api/v1/user/updatePassword").isEmpty());
  }

  // The site's refusals keep the input and the session.
  void siteRefusals_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Status 0 is no HTTP status; it tells the test to leave the fixture's own handler in place,
    // which then turns down the password "wrong one" with this text.
    QTest::newRow("wrong password") << 0 << "当前密码不正确";
    QTest::newRow("second factor") << 428 << "请先在官网完成二次验证";
    QTest::newRow("server error") << 500 << "服务器开小差了";
  }
  void siteRefusals() {
    QFETCH(int, status);
    QFETCH(QString, message);
    AccountFixture fixture;
    // For the other rows the status goes into both the body's code and the HTTP status, and the
    // row's message is expected to reach the user word for word.
    if (status)
      fixture.site.site->on(
          "POST", "/api/v1/user/updatePassword",
          FakeReply::json(Json{{"code", status}, {"message", message.toStdString()}}, status));
    SecurityFormState form;
    fixture.attach(form.feedback());
    form.setAppState(fixture.state.get());
    form.setCurrentPassword("wrong one");
    form.setNewPassword("brand new");
    form.setConfirmPassword("brand new");
    await(form.changePassword());
    // The question precedes the request, so it has been asked even though the site then refuses.
    QCOMPARE(fixture.questions, QStringList{"更新账号密码？"});
    QCOMPARE(fixture.messages, QStringList{message});
    // The typed values must stay so that the user can correct and retry; only a successful change
    // clears them.
    QCOMPARE(form.currentPassword(), QStringLiteral("wrong one"));
    QCOMPARE(form.newPassword(), QStringLiteral("brand new"));
    QCOMPARE(fixture.state->uid(), 7);
    QVERIFY(!form.busy());
  }

  // Passwords go as typed; success clears the fields and signs out.
  void passwordChanged() {
    AccountFixture fixture;
    SecurityFormState form;
    fixture.attach(form.feedback());
    form.setAppState(fixture.state.get());
    // Read before the change, since the logout that follows success must raise it.
    const int generation = fixture.state->generation();
    form.setCurrentPassword("secret");
    form.setNewPassword(" new pass ");
    form.setConfirmPassword(" new pass ");
    await(form.changePassword());
    const RecordedRequest sent = fixture.site.site->requestsTo("/api/v1/user/updatePassword").value(0);
    // Unlike the email address, the password is not trimmed: both spaces reach the site. The
    // confirmation is compared locally and is not part of the body.
    QCOMPARE(sent.json().dump(), Json::parse(R"({"old_password":"secret","password":" new pass "})").dump());
    QCOMPARE(fixture.messages, QStringList{"密码已更新，请重新登录"});
    QCOMPARE(form.currentPassword(), QString());
    QCOMPARE(form.confirmPassword(), QString());
    QCOMPARE(fixture.state->uid(), 0);
    QVERIFY(fixture.state->generation() > generation);
    // The fake site has really taken the new password, spaces included, so the success message is
    // backed by a change and not just by a reply.
    QCOMPARE(fixture.account->password, QStringLiteral(" new pass "));
  }

  // The address is sent trimmed after the question names it; success signs out without a message.
  void emailChanged() {
    AccountFixture fixture;
    SecurityFormState form;
    QStringList bodies;
    // Set by hand instead of through attach, to record the body along with the title. The strings
    // are taken by value, so they belong to the coroutine's own frame while it runs.
    form.feedback().confirm = [&bodies](QString title, QString body, QString) -> QCoro::Task<bool> {
      bodies.append(title + "|" + body);
      co_return true;
    };
    form.feedback().message = [&fixture](QString text) { fixture.messages.append(text); };
    form.setAppState(fixture.state.get());
    form.setEmail("  mia@new.example ");
    form.setEmailPassword("secret");
    await(form.changeEmail());
    // The question already shows the trimmed address, the same text that is sent afterwards, so
    // the user confirms exactly what the site receives.
    QCOMPARE(bodies, QStringList{"更改绑定邮箱？|新邮箱：mia@new.example\n可能需要重新验证邮箱。"});
    const RecordedRequest sent = fixture.site.site->requestsTo("/api/v1/user/updateEmail").value(0);
    QCOMPARE(sent.json().dump(), Json::parse(R"({"email":"mia@new.example","password":"secret"})").dump());
    QVERIFY(fixture.messages.isEmpty());
    QCOMPARE(form.email(), QString());
    QCOMPARE(fixture.state->uid(), 0);
  }

  // A session that ended on the site signs the user out on the write.
  void expiredSession() {
    AccountFixture fixture;
    // This 401 replaces the fixture's normal answer, so the end of the session is first noticed by
    // the write itself.
    fixture.site.site->on("POST", "/api/v1/user/updateEmail",
                          FakeReply::json(Json{{"message", "未登录"}}, 401));
    SecurityFormState form;
    fixture.attach(form.feedback());
    form.setAppState(fixture.state.get());
    form.setEmail("a@b.example");
    form.setEmailPassword("secret");
    await(form.changeEmail());
    // The same uid of 0 follows a successful change, but here it comes from the refusal.
    QCOMPARE(fixture.state->uid(), 0);
    // Only the number is fixed, not the wording: the user hears of it once.
    QCOMPARE(fixture.messages.size(), 1);
  }
};

QTEST_MAIN(SecurityFormTest)
#include "tst_security_form.moc"
