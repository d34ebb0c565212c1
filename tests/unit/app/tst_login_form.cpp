// The sign-in form: validation, the busy guard, messages and the start-up error line, against the
// fake site on loopback.
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "app/app_root.h"
#include "app/login_page_state.h"
#include "core/config/deployment.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "core/state/secure_vault.h"
#include "site_fixture.h"
#include "test_await.h"

using test::await;

class LoginFormTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initialTexts() {
    LoginPageState form;
    QVERIFY(form.obscure());
    QVERIFY(!form.remember());
    QCOMPARE(form.submitLabel(), QStringLiteral("登录，开启探索  →"));
    QVERIFY(form.note().startsWith(QStringLiteral("非官方客户端 · 密码不保存在本机\n保持登录的会话由 ")));
    QVERIFY(form.note().endsWith(QStringLiteral(" 保护")));
  }

  // The deployment's own line under the form, only where its file names one.
  void deploymentNote() {
    const Deployment before = deployment::current();
    const auto restore = qScopeGuard([&before] { deployment::setCurrent(before); });
    Deployment plain = before;
    plain.loginNote.clear();
    deployment::setCurrent(plain);
    QVERIFY(LoginPageState().deploymentNote().isEmpty());
    Deployment demo = before;
    demo.loginNote = QStringLiteral("演示账号：hoshino（星野），密码任意");
    deployment::setCurrent(demo);
    QCOMPARE(LoginPageState().deploymentNote(), demo.loginNote);
  }

  void emptyFieldsAreRefusedWithoutARequest_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("both empty") << ""
                                << "";
    QTest::newRow("account of spaces") << "   "
                                       << "secret";
    QTest::newRow("no password") << "mia"
                                 << "";
  }
  void emptyFieldsAreRefusedWithoutARequest() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    SiteFixture fixture;
    auto state = fixture.startedState();
    LoginPageState form;
    form.setAppState(state.get());
    form.setAccount(account);
    form.setPassword(password);
    await(form.signIn());
    QCOMPARE(form.error(), QStringLiteral("请填写账号和密码"));
    QVERIFY(fixture.site->requestsTo("/api/v1/auth/login").isEmpty());
    QCOMPARE(form.account(), account);
  }

  void signInAndItsGuard() {
    SiteFixture fixture;
    fixture.addUser(7, "mia", "米娅");
    fixture.password = "  spaced  ";
    fixture.loginGate = ReplyGate::make();
    auto state = fixture.startedState();
    LoginPageState form;
    form.setAppState(state.get());
    form.setAccount("  mia ");
    form.setPassword("  spaced  ");
    form.setRemember(true);

    auto first = form.signIn();
    QVERIFY(form.busy());
    QCOMPARE(form.submitLabel(), QStringLiteral("正在连接墨舍…"));
    // A second press while busy does nothing; the eye still works.
    await(form.signIn());
    form.setObscure(false);
    QVERIFY(!form.obscure());
    fixture.loginGate->open();
    await(std::move(first));

    QCOMPARE(fixture.site->requestsTo("/api/v1/auth/login").size(), 1);
    const Json body = fixture.site->requestsTo("/api/v1/auth/login").first().json();
    // The fields as text: GCC 12 at -O2 and above reports a false -Warray-bounds on a JSON string
    // built from a literal inside QCOMPARE (the string's allocation, inlined through nlohmann).
    QCOMPARE(QString::fromStdString(body.at("login").get<std::string>()), QStringLiteral("mia"));
    QCOMPARE(QString::fromStdString(body.at("password").get<std::string>()), QStringLiteral("  spaced  "));
    QCOMPARE(body.at("remember"), Json(true));
    QVERIFY(!form.busy());
    QVERIFY(form.password().isEmpty());
    QCOMPARE(state->uid(), 7);
    QCOMPARE(AppRoot::homeKey(state.get()), QStringLiteral("shell:7"));
  }

  void failureShowsAndKeepsTheFields() {
    SiteFixture fixture;
    fixture.addUser(7, "mia", "米娅");
    auto state = fixture.startedState();
    QCOMPARE(AppRoot::homeKey(state.get()), QStringLiteral("login"));
    LoginPageState form;
    form.setAppState(state.get());
    form.setAccount("mia");
    form.setPassword("wrong");
    await(form.signIn());
    QCOMPARE(form.error(), QStringLiteral("账号或密码错误"));
    QCOMPARE(form.errorLine(), form.error());
    QCOMPARE(form.account(), QStringLiteral("mia"));
    QCOMPARE(form.password(), QStringLiteral("wrong"));
    QVERIFY(!form.busy());
    QCOMPARE(state->uid(), 0);
  }

  // An unreachable site reads as it does at start-up, never as the transport's own English.
  void unreachableSiteReadsAsAtStartUp() {
    SiteFixture fixture;
    fixture.addUser(7, "mia", "米娅");
    auto state = fixture.startedState();
    fixture.site.reset();  // nothing listens on its port any more
    LoginPageState form;
    form.setAppState(state.get());
    form.setAccount("mia");
    form.setPassword("secret");
    await(form.signIn(), 30000);
    QCOMPARE(form.error(), state_values::offlineText);
    QVERIFY(!form.busy());
    QCOMPARE(form.password(), QStringLiteral("secret"));
  }

  // A wait can be given up: the form is free at once, and the late answer of the site signs
  // nobody in and leaves no remembered session behind.
  void cancelGivesUpTheWait() {
    SiteFixture fixture;
    fixture.addUser(7, "mia", "米娅");
    fixture.loginGate = ReplyGate::make();
    auto state = fixture.startedState();
    LoginPageState form;
    form.setAppState(state.get());
    form.setAccount("mia");
    form.setPassword("secret");
    form.setRemember(true);
    QSignalSpy changed(&form, &LoginPageState::changed);
    auto waiting = form.signIn();
    QVERIFY(form.busy());
    form.cancel();
    QVERIFY(!form.busy());
    QVERIFY(form.error().isEmpty());
    QCOMPARE(form.submitLabel(), QStringLiteral("登录，开启探索  →"));
    const int changesAtCancel = changed.count();
    // The attempt itself ends once the site has answered.
    QVERIFY(fixture.site->waitForRequestsTo("/api/v1/auth/login", 1));
    fixture.loginGate->open();
    await(std::move(waiting), 30000);
    QCOMPARE(fixture.site->requestsTo("/api/v1/auth/login").size(), 1);
    QCOMPARE(state->uid(), 0);
    QVERIFY(!fixture.host->vault.contains(SecureVaultKeys::websiteCookies));
    QVERIFY(form.error().isEmpty());
    QVERIFY(!form.busy());
    QCOMPARE(form.password(), QStringLiteral("secret"));  // nothing of the form moved
    QVERIFY(changed.count() >= changesAtCancel);

    // A new attempt afterwards signs in as usual.
    fixture.loginGate.reset();
    await(form.signIn(), 30000);
    QCOMPARE(state->uid(), 7);
  }

  void homeKeyWhileLoading() {
    SiteFixture fixture;
    auto state = fixture.newState("unstarted");
    QCOMPARE(AppRoot::homeKey(state.get()), QStringLiteral("loading"));
    QCOMPARE(AppRoot::homeKey(nullptr), QStringLiteral("loading"));
  }
};

QTEST_MAIN(LoginFormTest)
#include "tst_login_form.moc"
