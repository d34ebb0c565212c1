// The comment composer's rules: the 5000-unit limit on every insertion, sticker tokens that render
// back as stickers, the picture checks, the shapes of the upload answer, a text changed under an
// upload, pasting text or a clipboard failure, and the account guard on publishing.
#include <QBuffer>
#include <QImage>
#include <QtTest>

#include "core/net/api.h"
#include "core/reader/comment_content.h"
#include "core/state/app_state.h"
#include "engine/method_channel.h"
#include "pages/reading/comment_composer_state.h"
#include "reading_helper.h"
#include "test_await.h"

using test::await;
using Json = nlohmann::ordered_json;

namespace {

// An all-zero one-bit picture: 8000 by 5000 pixels take about 5 MB in memory and compress to a
// tiny file, so the tests can reach the pixel limit without touching the byte limit. The fill is
// needed because QImage leaves its new pixels uninitialised.
QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_Mono);
  image.fill(0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The state is set before capture(), since the composer is tied to the account signed in at that
// moment; publishAndAccountGuard relies on this.
std::unique_ptr<CommentComposerState> openComposer(ReadingFixture& fixture) {
  auto composer = std::make_unique<CommentComposerState>();
  composer->setAppState(fixture.state.get());
  composer->capture();
  return composer;
}

// Gives 0 for an accepted picture and the failure's code otherwise. An exception of another type
// isn't caught and fails the test.
int refusal(const QByteArray& bytes) {
  try {
    comment_composer::validateCommentImage(bytes);
  } catch (const ApiFailure& failure) {
    return failure.code();
  }
  return 0;
}

QString refusalText(const QByteArray& bytes) {
  try {
    comment_composer::validateCommentImage(bytes);
  } catch (const ApiFailure& failure) {
    return failure.message();
  }
  return {};
}

}  // namespace

// Drives the composer without its page: clipboard and file dialog are replaced by coroutines, and
// uploads go to the fake site. pasteTask() and pickTask() are awaited, so text, error and busy
// state are final when they are checked.
class CommentComposerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void limits() {
    ReadingFixture fixture;
    auto composer = openComposer(fixture);
    composer->setText(QString(4998, QLatin1Char('a')));
    composer->select(10, 10);
    // Five units on top of 4998 would make 5003, so the insertion is refused whole and the text
    // stays as it was.
    QVERIFY(!composer->insert(QStringLiteral("[qq:1]").left(5)));
    QCOMPARE(composer->error(), QStringLiteral("评论最多 5000 字符"));
    QCOMPARE(composer->text().size(), 4998);
    // The replaced range counts in the sum: 4998 - 3 + 5 is exactly 5000, which is still allowed.
    // The caret then stands after the new text, at 10 + 5.
    QVERIFY(composer->insert(QStringLiteral("bbbbb"), 10, 13));
    QCOMPARE(composer->text().size(), 5000);
    QCOMPARE(composer->text().mid(10, 5), QStringLiteral("bbbbb"));
    QCOMPARE(composer->selectionStart(), 15);
    // Typing past the limit is refused as a whole.
    composer->setText(QString(5001, QLatin1Char('c')));
    QCOMPARE(composer->text().size(), 5000);
    // A field never focused appends.
    composer->setText(QStringLiteral("你好"));
    composer->select(-1, -1);
    QVERIFY(composer->insert(QStringLiteral("!")));
    QCOMPARE(composer->text(), QStringLiteral("你好!"));
  }

  void stickerRoundTrip() {
    ReadingFixture fixture;
    auto composer = openComposer(fixture);
    for (int group = 0; group < comment_content::siteStickerGroups().size(); ++group) {
      const auto& set = comment_content::siteStickerGroups()[group];
      composer->setGroup(group);
      composer->setText({});
      composer->select(-1, -1);
      // Sticker numbers run up to and including the count, so the last one checks the upper end of
      // each group.
      composer->insertSticker(set.count);
      QCOMPARE(composer->text(), set.token(set.count));
      QVERIFY2(composer->previewHtml().contains(QStringLiteral("src=\"%1\"").arg(set.url(set.count))),
               qPrintable(composer->previewHtml()));
    }
  }

  void pictureChecks() {
    QByteArray big = png(10, 10);
    // Zeros after the picture bring it to one byte over 1 MiB (1048576), so it is the size that is
    // refused, with its own code 413.
    big.append(QByteArray(1048577 - big.size(), '\0'));
    QCOMPARE(refusal(big), 413);
    // 40,000,000 pixels pass; one more column makes 40,005,000 and is refused.
    QCOMPARE(refusal(png(8000, 5000)), 0);
    QCOMPARE(refusalText(png(8001, 5000)), QStringLiteral("图片格式无效或尺寸过大"));
    // The length is given because the bytes hold zeros, at which a plain C string would end. RIFF
    // alone isn't enough for WebP: the type that follows the size field here is WAVE.
    QCOMPARE(refusalText(QByteArray("RIFF\0\0\0\0WAVEfmt ", 16)),
             QStringLiteral("只支持 JPG、PNG、GIF、WebP 图片"));
    // The JPEG signature is right but no picture follows, so the message is the one for an invalid
    // picture and not the one for an unsupported type.
    QCOMPARE(refusalText(QByteArray("\xFF\xD8\xFF\x00garbage", 11)),
             QStringLiteral("图片格式无效或尺寸过大"));
  }

  void uploadAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("inserted");  // "ORIGIN" stands for the site origin
    QTest::addColumn<QString>("error");
    QTest::newRow("data.url root-relative")
        << QByteArray("{\"data\":{\"url\":\"/uploads/x.png\"}}") << " ORIGIN/uploads/x.png "
        << "";
    QTest::newRow("data.link") << QByteArray("{\"data\":{\"link\":\"https://cdn.example/a.png\"}}")
                               << " https://cdn.example/a.png "
                               << "";
    // With both addresses present, url is taken and link is ignored.
    QTest::newRow("top-level url before link")
        << QByteArray("{\"url\":\"https://cdn.example/u.png\",\"link\":\"https://cdn.example/l.png\"}")
        << " https://cdn.example/u.png "
        << "";
    QTest::newRow("http refused") << QByteArray("{\"data\":{\"url\":\"http://cdn.example/a.png\"}}") << ""
                                  << "上传未返回有效图片地址";
    QTest::newRow("no address") << QByteArray("{\"data\":{}}") << ""
                                << "上传未返回有效图片地址";
  }
  void uploadAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, inserted);
    QFETCH(QString, error);
    ReadingFixture fixture;
    const Json reply = Json::parse(answer.toStdString());
    // The reply is captured by value, so the handler holds its own copy for as long as the fake
    // keeps it.
    fixture.comments->uploadReply = [reply](const RecordedRequest&) { return FakeReply::json(reply); };
    auto composer = openComposer(fixture);
    composer->setText(QStringLiteral("看图"));
    composer->select(2, 2);
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return png(40, 30); };
    await(composer->pasteTask());
    QCOMPARE(composer->error(), error);
    QCOMPARE(composer->text(),
             QStringLiteral("看图") + QString(inserted).replace("ORIGIN", fixture.site.site->origin()));
    // The preview opens after a successful insertion and stays closed when the answer gives no
    // usable address.
    QCOMPARE(composer->previewOpen(), error.isEmpty());
    QVERIFY(!composer->busy());
    const auto upload = fixture.site.site->requestsTo("/api/v1/upload/image");
    QCOMPARE(upload.size(), 1);
    QVERIFY(upload.first().body.contains("name=\"image\""));
  }

  void refusedPictureNotSent() {
    ReadingFixture fixture;
    auto composer = openComposer(fixture);
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> {
      // Twelve bytes are enough to tell the type, and the check comes before the upload, so no
      // request goes out.
      co_return QByteArray("RIFF\0\0\0\0WAVE", 12);
    };
    await(composer->pasteTask());
    QCOMPARE(composer->error(), QStringLiteral("只支持 JPG、PNG、GIF、WebP 图片"));
    QCOMPARE(fixture.requests("upload/image"), 0);
    QVERIFY(composer->text().isEmpty());
  }

  void textChangedDuringUpload() {
    ReadingFixture fixture;
    auto composer = openComposer(fixture);
    CommentComposerState* live = composer.get();
    // The handler runs while the paste waits for its answer, so the text differs from the one the
    // upload started with. The picture is then dropped and the new text kept.
    fixture.comments->uploadReply = [live](const RecordedRequest&) {
      live->setText(QStringLiteral("别的内容"));
      return FakeReply::json(Json{{"data", {{"url", "/uploads/y.png"}}}});
    };
    composer->setText(QStringLiteral("原来"));
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return png(8, 8); };
    await(composer->pasteTask());
    QCOMPARE(composer->error(), QStringLiteral("内容已变化，请重新插入图片"));
    QCOMPARE(composer->text(), QStringLiteral("别的内容"));
  }

  void uploadPastLimit() {
    ReadingFixture fixture;
    auto composer = openComposer(fixture);
    composer->setText(QString(4990, QLatin1Char('a')));
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return png(8, 8); };
    await(composer->pasteTask());
    QCOMPARE(composer->error(), QStringLiteral("评论最多 5000 字符，请缩短内容后重新添加图片"));
    QCOMPARE(composer->text().size(), 4990);
  }

  void pasteTextAndClipboardFailure() {
    ReadingFixture fixture;
    auto composer = openComposer(fixture);
    composer->setText(QStringLiteral("ab"));
    composer->select(1, 1);
    // No picture on the clipboard makes the paste fall back to its text, inserted at the caret
    // between a and b.
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    composer->clipboardText = [] { return QStringLiteral("中"); };
    await(composer->pasteTask());
    QCOMPARE(composer->text(), QStringLiteral("a中b"));
    composer->clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> {
      throw engine::ChannelError(QStringLiteral("clipboard"), QStringLiteral("读取失败"));
      // Not reached, but the co_return makes the lambda a coroutine, so the error is carried by
      // the task and thrown where the composer awaits it.
      co_return std::nullopt;
    };
    await(composer->pasteTask());
    QCOMPARE(composer->error(), QStringLiteral("无法粘贴图片：读取失败（图片不能超过 1 MB）"));
    QCOMPARE(composer->text(), QStringLiteral("a中b"));
  }

  void pickTooLarge() {
    ReadingFixture fixture;
    QTemporaryDir dir;
    QFile file(dir.filePath("big.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These bytes are no picture either; the size message shows that the size is judged before the
    // format.
    file.write(QByteArray(1048577, 'x'));
    file.close();
    auto composer = openComposer(fixture);
    const QString path = file.fileName();
    composer->pickFile = [path]() -> QCoro::Task<QString> { co_return path; };
    await(composer->pickTask());
    QCOMPARE(composer->error(), QStringLiteral("评论图片不能超过 1 MB"));
  }

  void publishAndAccountGuard() {
    ReadingFixture fixture;
    auto composer = openComposer(fixture);
    composer->setText(QStringLiteral("   "));
    // Blank text publishes nothing and gives an empty string; other text is given back trimmed.
    QCOMPARE(composer->publish(), QString());
    composer->setText(QStringLiteral("  词  "));
    QCOMPARE(composer->publish(), QStringLiteral("词"));
    QVERIFY(composer->active());
    fixture.switchTo("noa");
    QVERIFY(!composer->active());
    QCOMPARE(composer->publish(), QString());
    // A picture task after the switch does nothing.
    bool read = false;
    composer->clipboardImage = [&read]() -> QCoro::Task<std::optional<QByteArray>> {
      read = true;
      co_return std::nullopt;
    };
    await(composer->pasteTask());
    // The guard comes before the clipboard is touched, not just before the upload.
    QVERIFY(!read);
  }
};

QTEST_MAIN(CommentComposerTest)
#include "tst_comment_composer.moc"
