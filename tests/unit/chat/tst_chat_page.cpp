// The chat page's controller over a live chat client: the composer following each room's draft,
// mentions and their limit, reply and picture bars, a picture dropped when the room changes
// before its upload ends, what stands above the oldest message, and the Enter key.
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include "chat_helper.h"
#include "core/chat/chat_controller.h"
#include "core/state/app_state.h"
#include "manual_timers.h"
#include "pages/chat/chat_page_state.h"
#include "test_await.h"

// Returns from the surrounding function on failure, so within open() it ends open() and not the
// test that called it.
#define WAIT_FOR(condition) QTRY_VERIFY_WITH_TIMEOUT(condition, 30000)

// Drives the page's state object without any QML. The page sits on a live client, which sits on
// the service, so a test can compare what the page shows with what the client's rooms hold.
class ChatPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatSite> site;
  std::unique_ptr<ChatController> chat;
  std::unique_ptr<ChatPageState> page;
  QStringList told;

  // Nothing here calls start(): handing the client to the page is enough to get it connected.
  // Stored messages must be in place before open() if they are to be part of the first page.
  void open() {
    ChatController::Options options;
    options.timers = std::make_unique<ManualTimers>();
    chat = std::make_unique<ChatController>(*site->state, std::move(options));
    page = std::make_unique<ChatPageState>();
    page->setProperty("followsApplication", false);
    // Messages to the user are collected in a list, and every question is answered with yes.
    page->setFeedback([this](QString text) { told << text; },
                      [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; });
    page->setController(chat.get());
    WAIT_FOR(page->connected());
    WAIT_FOR(chat->room().loaded);
  }

 private Q_SLOTS:
  void init() {
    site = std::make_unique<ChatSite>();
    site->signIn();
    told.clear();
  }
  // Taken down from the top: the page uses the client, and the client uses the site's state.
  void cleanup() {
    page.reset();
    chat.reset();
    site.reset();
  }

  void mentionsAreLimitedToFivePeople() {
    // Six people with one message each, one more than the limit, so row n belongs to id 9001 + n.
    for (qint64 id = 1; id <= 6; ++id) {
      site->follows->addPerson(9000 + id, QStringLiteral("读者%1").arg(id));
      site->chat->store("1", 9000 + id, QStringLiteral("第%1条").arg(id),
                        QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    }
    open();
    QCOMPARE(page->messages()->count(), 6);
    QSignalSpy composer(page.get(), &ChatPageState::composerSet);
    page->setDraft(QStringLiteral("大家好"));
    // The mention goes in at the given position, in front of the existing draft, and not at its
    // end.
    page->mention(0, 0);  // at the start of the selection
    QCOMPARE(composer.last().at(0).toString(), QStringLiteral("@读者1(UID:9001) 大家好"));
    // The second argument is the cursor, which must land behind the mention and its space so that
    // typing goes on there.
    QCOMPARE(composer.last().at(1).toInt(), QStringLiteral("@读者1(UID:9001) ").size());
    for (int row = 1; row < 5; ++row) page->mention(row, -1);  // no selection: at the end
    // The sixth person is refused with a message, and the list of five stays as it was.
    page->mention(5, -1);
    QCOMPARE(told, QStringList{"每条消息最多艾特5人"});
    page->mention(0, -1);  // already mentioned: allowed, listed once
    QCOMPARE(chat->room().mentions.size(), 5);
    // Deleting one mention's text makes room for another.
    QString text = chat->room().draft;
    // The list of mentions is not touched here. Once the text of a mention is gone from the draft,
    // its entry no longer counts against the limit, so the sixth person now fits and no second
    // message is shown.
    text.remove(QStringLiteral("@读者2(UID:9002) "));
    page->setDraft(text);
    page->mention(5, -1);
    QCOMPARE(told.size(), 1);
    QCOMPARE(chat->room().mentions.last().first, 9006);
    QVERIFY(chat->room().draft.endsWith(QStringLiteral("@读者6(UID:9006) ")));
  }

  void eachRoomKeepsItsDraftReplyAndPicture() {
    // A message with an empty text and a picture; the quote bar has to show a placeholder for it.
    site->chat->store("1", 2048, "", QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                      Json{{"image", {{"id", "0123456789abcdef0123456789abcdef"}}}});
    site->chat->store(
        "1", 3072, "回一下", QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
        Json{{"reply_to",
              {{"sender", {{"id", 2048}, {"nickname", "旧名"}}}, {"text", ""}, {"has_image", true}}}});
    open();
    page->replyTo(0);
    QCOMPARE(page->quoteText(), QStringLiteral("回复 云栖：[图片]"));
    // The bubble quoting a picture names it, with the author's freshest profile.
    QCOMPARE(page->messages()->rows()[1].quote, QStringLiteral("回复 旧名：[图片] "));
    QCOMPARE(page->messages()->rows()[0].imageId, QStringLiteral("0123456789abcdef0123456789abcdef"));
    page->setDraft(QStringLiteral("频道一在写"));

    QSignalSpy composer(page.get(), &ChatPageState::composerSet);
    page->chooseRoom("2");
    // Both conditions are needed, because connected() may still be true for the room being left.
    WAIT_FOR(page->channel() == QStringLiteral("2") && page->connected());
    // The page has to announce the empty draft of the new room, or the composer would go on
    // showing the text from the first one.
    QCOMPARE(composer.last().at(0).toString(), QString());
    QCOMPARE(page->quoteText(), QString());
    page->setDraft(QStringLiteral("频道二的话"));
    page->chooseRoom("1");
    WAIT_FOR(page->connected());
    QCOMPARE(composer.last().at(0).toString(), QStringLiteral("频道一在写"));
    QCOMPARE(page->quoteText(), QStringLiteral("回复 云栖：[图片]"));
    // Leaving room 2 wrote nothing over its draft, and room 1 came back with its text and its
    // quote.
    QCOMPARE(chat->roomOf("2").draft, QStringLiteral("频道二的话"));
  }

  void aPictureForAnotherRoomIsDropped() {
    QTemporaryDir files;
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = files.filePath("cat.png");
    QVERIFY(picture.save(path));
    auto gate = ReplyGate::make();
    // The answer to the upload is held back, which leaves time to change the room while the
    // picture is still on its way.
    site->service->on("POST", "/media/v1/images", [gate](const RecordedRequest&) {
      FakeReply reply = FakeReply::json(Json{{"image", {{"id", "fedcba9876543210fedcba9876543210"}}}});
      reply.gate = gate;
      return reply;
    });
    open();
    QSignalSpy asked(page.get(), &ChatPageState::fileRequested);
    page->pickImage();
    QCOMPARE(asked.size(), 1);
    // The page counts as uploading from the moment it asks for a file, so a second panel cannot be
    // opened meanwhile.
    QVERIFY(page->uploading() && !page->canPickImage());
    page->filePicked(QUrl::fromLocalFile(path).toString());
    QVERIFY(site->service->waitForRequestsTo("/media/v1/images"));
    QCOMPARE(site->service->requestsTo("/media/v1/images").last().queryItem("scope"), QStringLiteral("chat"));
    QCOMPARE(site->service->requestsTo("/media/v1/images").last().queryItem("target"), QStringLiteral("1"));
    // The upload was made for room 1. When it ends the user is in room 2, and the picture must be
    // attached to neither.
    page->chooseRoom("2");
    gate->open();
    WAIT_FOR(!page->uploading());
    QVERIFY(!chat->roomOf("1").image && !chat->roomOf("2").image);

    // In the same room the picture is attached.
    WAIT_FOR(page->connected());
    page->pickImage();
    QVERIFY(page->uploading());
    // A plain path works as well as the file URL used above. The gate is open by now, so this
    // upload runs through.
    page->filePicked(path);
    WAIT_FOR(!page->uploading());
    QVERIFY(page->hasImage());
    QCOMPARE(api::text((*chat->room().image)["id"]), QStringLiteral("fedcba9876543210fedcba9876543210"));
    QVERIFY(told.isEmpty());
    // Cancelling the file panel ends quietly.
    page->pickImage();
    // An empty name stands for a cancelled panel. It must end the uploading state, or no picture
    // could be picked again.
    page->filePicked(QString());
    WAIT_FOR(!page->uploading());
    QVERIFY(told.isEmpty());
  }

  void theTopOfTheList() {
    open();
    QCOMPARE(page->topEntry(), QStringLiteral("loaded"));
    // The flags are set directly on the room, and topEntry() works out its answer from them at
    // each call, so no signal is needed in between.
    chat->room().loaded = false;
    QCOMPARE(page->topEntry(), QStringLiteral("syncing"));
    chat->room().failed = true;
    QCOMPARE(page->topEntry(), QStringLiteral("failed"));
    // One message is enough to replace the failure entry, although the failed flag is still set.
    chat->room().messages.emplace(1, Json{{"id", 1}});
    QCOMPARE(page->topEntry(), QString());
    chat->room().hasOlder = true;
    QCOMPARE(page->topEntry(), QStringLiteral("older"));
    // The room is now full at 300. Nothing older could be kept, so the entry for older messages
    // goes away even though hasOlder is true.
    for (qint64 id = 2; id <= 300; ++id) chat->room().messages.emplace(id, Json{{"id", id}});
    QCOMPARE(page->topEntry(), QString());
  }

  void enterSendsUnlessComposingOrShifted_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("composing");
    QTest::addColumn<bool>("sends");
    QTest::newRow("enter") << 0 << false << true;
    QTest::newRow("enter while composing") << 0 << true << false;
    // Enter alone belongs to the input method while it is composing, but together with the primary
    // modifier it sends all the same.
    QTest::newRow("primary+enter while composing") << int(Qt::ControlModifier) << true << true;
    QTest::newRow("shift+enter") << int(Qt::ShiftModifier) << false << false;
  }
  void enterSendsUnlessComposingOrShifted() {
    QFETCH(int, modifiers);
    QFETCH(bool, composing);
    QFETCH(bool, sends);
    open();
    page->setDraft(QStringLiteral("你好"));
    QCOMPARE(page->enterPressed(modifiers, composing), sends);
    // The frame is pending as soon as enterPressed() returns, so the check needs no wait.
    QCOMPARE(bool(chat->room().pending), sends);
  }

  void closingThePagePausesTheClientOnly() {
    open();
    // The client belongs to the test and outlives the page. Closing the page withdraws the wish to
    // be connected but does not dispose of the client, which another page could still use.
    page.reset();
    QVERIFY(!chat->wanted() && !chat->connected());
    QVERIFY(!chat->disposed());
  }
};

QTEST_MAIN(ChatPageTest)
#include "tst_chat_page.moc"
