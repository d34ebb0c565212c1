/*
 * Keeps a comment draft with its selection, and adds stickers, pasted text and uploaded picture
 * addresses to it through insert(), which enforces the length limit. capture() has to run before a
 * picture can be added or the text published, because active() compares the current account and
 * site session with the captured ones. Both picture routes go through imageTask(): a source yields
 * bytes, upload() checks and sends them, and the address lands at the selection noted at the
 * start. While that runs, the working flag blocks further pictures, stickers, group changes and
 * publishing.
 */
#include "pages/reading/comment_composer_state.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QUrl>

#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/net/host_link.h"
#include "core/net/site_api.h"
#include "core/reader/comment_content.h"
#include "engine/method_channel.h"

namespace comment_composer {

// Checks the cheap things first: byte count, then signature, then the picture's header. A file of
// exactly 1048576 bytes still passes.
void validateCommentImage(const QByteArray& bytes) {
  if (bytes.size() > imageBytesLimit) throw ApiFailure(413, QStringLiteral("评论图片不能超过 1 MB"));
  const QString type = api::uploadImageType(bytes).extension;
  const bool jpeg = bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3));
  if (type != QLatin1String("png") && type != QLatin1String("gif") && type != QLatin1String("webp") && !jpeg)
    throw ApiFailure(400, QStringLiteral("只支持 JPG、PNG、GIF、WebP 图片"));
  // QBuffer needs a pointer to a non-const array. The copy shares its data, so this costs little.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.canRead() ? reader.size() : QSize();
  // The product is taken in 64 bits because two large int sides could overflow. 8000 by 5000 gives
  // exactly 40000000 and passes; 8001 by 5000 gives 40005000 and is refused. An unreadable header
  // leaves the size invalid and is refused as well.
  if (!size.isValid() || size.width() < 1 || size.height() < 1 ||
      qint64(size.width()) * qint64(size.height()) > imagePixelLimit)
    throw ApiFailure(400, QStringLiteral("图片格式无效或尺寸过大"));
}

// A key holding null counts as absent and the next one is tried, but a present empty string ends
// the search.
QString uploadedAddress(const Json& answer, const QString& siteOrigin) {
  const auto present = [](const Json& value, const char* key) {
    return value.is_object() && value.contains(key) && !value[key].is_null();
  };
  const Json data = answer.is_object() && answer.contains("data") ? answer["data"] : Json();
  QString address;
  if (present(data, "url"))
    address = api::text(data["url"]);
  else if (present(data, "link"))
    address = api::text(data["link"]);
  else if (present(answer, "url"))
    address = api::text(answer["url"]);
  else if (present(answer, "link"))
    address = api::text(answer["link"]);
  if (address.startsWith(QLatin1Char('/'))) address = siteOrigin + address;
  return address;
}

}  // namespace comment_composer

using namespace comment_composer;

CommentComposerState::CommentComposerState(QObject* parent) : QObject(parent) {}
CommentComposerState::~CommentComposerState() = default;

// Does not capture anew: active() goes on comparing with the values from the last capture().
void CommentComposerState::setAppState(AppState* value) {
  if (state == value) return;
  state = value;
  if (state) connect(state, &AppState::changed, this, &CommentComposerState::changed, Qt::UniqueConnection);
  Q_EMIT changed();
}

void CommentComposerState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  Q_EMIT changed();
}

// Text beyond the limit is refused whole, not cut. textChanged is emitted although body is
// unchanged, which makes the view read the old text back.
void CommentComposerState::setText(const QString& value) {
  if (body == value) return;
  if (value.size() > textLimit) {  // typing stops at the limit: the field shows the kept text again
    Q_EMIT textChanged();
    return;
  }
  body = value;
  Q_EMIT textChanged();
}

// The range check keeps groupIndex valid for stickers() and insertSticker(), which index the
// groups without testing it.
void CommentComposerState::setGroup(int value) {
  if (working || value < 0 || value >= comment_content::siteStickerGroups().size() || value == groupIndex)
    return;
  groupIndex = value;
  Q_EMIT changed();
}

void CommentComposerState::setStickersOpen(bool value) {
  if (showStickers == value) return;
  showStickers = value;
  Q_EMIT changed();
}

void CommentComposerState::setPreviewOpen(bool value) {
  if (showPreview == value) return;
  showPreview = value;
  Q_EMIT changed();
}

QString CommentComposerState::previewHtml() const { return comment_content::renderCommentContent(body); }

QVariantList CommentComposerState::groups() const {
  QVariantList list;
  for (const auto& group : comment_content::siteStickerGroups()) list.append(group.label);
  return list;
}

QVariantList CommentComposerState::stickers() const {
  QVariantList list;
  const auto& group = comment_content::siteStickerGroups()[groupIndex];
  // Sticker numbers start at 1 and include count, the same range insertSticker() accepts.
  for (int n = 1; n <= group.count; ++n)
    list.append(QVariantMap{{"number", n}, {"token", group.token(n)}, {"url", group.url(n)}});
  return list;
}

void CommentComposerState::capture() {
  captured = true;
  uid = state ? state->uid() : 0;
  generation = state ? state->generation() : 0;
  jar = state ? state->site().jarGeneration() : 0;
}

// False before capture(). Without a context the visibility test is skipped; with one it has to be
// shown. A changed uid, generation or cookie jar generation each ends the session, even when the
// other two still match.
bool CommentComposerState::active() const {
  if (!captured || !state) return false;
  if (feedbackTo.context && !feedbackTo.shown()) return false;
  return state->uid() == uid && state->generation() == generation && state->site().jarGeneration() == jar;
}

void CommentComposerState::select(int start, int end) {
  selStart = start;
  selEnd = end;
}

void CommentComposerState::fail(const QString& message) {
  errorText = message;
  Q_EMIT changed();
}

// Both ends at -2 mean the stored selection; any negative end after that means appending. Reversed
// ends are swapped and both are clamped to the text. In a body of 10 units, inserting 3 units at 7
// to 4 replaces 4 to 7, leaves 10 units and puts the cursor at 7.
bool CommentComposerState::insert(const QString& text, int start, int end) {
  if (start == -2 && end == -2) {
    start = selStart;
    end = selEnd;
  }
  if (start < 0 || end < 0) start = end = int(body.size());
  if (start > end) std::swap(start, end);
  start = std::min<int>(start, int(body.size()));
  end = std::min<int>(end, int(body.size()));
  // The replaced part is subtracted first, so a full text still accepts a replacement of equal
  // length. The check precedes the change, so a refusal leaves the body as it was.
  if (body.size() - (end - start) + text.size() > textLimit) {
    fail(QStringLiteral("评论最多 5000 字符"));
    return false;
  }
  body.replace(start, end - start, text);
  // The field reports its own cursor while it takes the new text: the cursor belongs behind the
  // insertion whatever it reported.
  const int cursor = start + int(text.size());
  selStart = selEnd = cursor;
  Q_EMIT textChanged();
  selStart = selEnd = cursor;
  Q_EMIT cursorRequested(cursor);
  return true;
}

void CommentComposerState::insertSticker(int number) {
  if (working) return;
  const auto& group = comment_content::siteStickerGroups()[groupIndex];
  if (number < 1 || number > group.count) return;
  insert(group.token(number));
}

// Leaves the draft untouched; the result is also empty when the text is only whitespace.
QString CommentComposerState::publish() const {
  if (working || !active()) return {};
  return body.trimmed();
}

QCoro::Task<bool> CommentComposerState::imageTask(Source source) {
  // A busy or inactive composer reports the picture as handled, so pasteTask() does not go on to
  // paste text.
  if (working || !active()) co_return true;
  QPointer<CommentComposerState> self(this);
  // The text and selection are noted before the first wait, because upload() must place the
  // address where the cursor was when the picture was requested.
  const QString text = body;
  const int start = selStart;
  const int end = selEnd;
  working = true;
  errorText.clear();
  Q_EMIT changed();
  const auto finish = [self]() {
    if (!self) return;
    self->working = false;
    Q_EMIT self->changed();
  };
  try {
    // source is a parameter and stays in this coroutine's frame, which keeps the captures of a
    // coroutine lambda alive while it reads.
    auto reading = source();
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!self || !self->active() || !bytes) {
      finish();
      co_return false;
    }
    auto uploading = self->upload(*bytes, start, end, text);
    co_await std::move(uploading);
    finish();
    co_return true;
  } catch (const engine::ChannelError& error) {
    if (self)
      self->fail(QStringLiteral("无法粘贴图片：") +
                 (error.message.isEmpty() ? QStringLiteral("剪贴板不可用") : error.message) +
                 QStringLiteral("（图片不能超过 1 MB）"));
  } catch (...) {
    if (self) self->fail(api::failureText(std::current_exception()));
  }
  // Failures also end here, so the working flag is cleared after the message is set.
  finish();
  co_return true;
}

QCoro::Task<> CommentComposerState::upload(QByteArray bytes, int start, int end, QString text) {
  // Throws before anything is sent; imageTask() turns the failure into the error text.
  validateCommentImage(bytes);
  if (!active()) co_return;
  QPointer<CommentComposerState> self(this);
  QPointer<AppState> app(state);
  // Read before the wait, since the app state may be gone when the answer arrives.
  const QString origin = app->site().origin();
  auto sending = app->site().upload(QStringLiteral("upload/image"), QStringLiteral("image"), bytes);
  const Json answer = co_await std::move(sending);
  // When the page, account or session has changed meanwhile, the answer is dropped without a
  // message.
  if (!self || !self->active()) co_return;
  const QString address = uploadedAddress(answer, origin);
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
      !url.userInfo().isEmpty())
    throw ApiFailure(400, QStringLiteral("上传未返回有效图片地址"));
  // start and end are positions in the noted text; after an edit they could point into the middle
  // of other words, so the address is not inserted.
  if (self->body != text) throw ApiFailure(409, QStringLiteral("内容已变化，请重新插入图片"));
  // The spaces keep the address apart from neighbouring text and count towards the limit. insert()
  // has already set a shorter message, which the one thrown here replaces.
  if (!self->insert(QLatin1Char(' ') + address + QLatin1Char(' '), start, end))
    throw ApiFailure(400, QStringLiteral("评论最多 5000 字符，请缩短内容后重新添加图片"));
  self->setPreviewOpen(true);
}

QCoro::Task<std::optional<QByteArray>> CommentComposerState::readClipboardImage() {
  if (clipboardImage) {
    auto reading = clipboardImage();
    co_return co_await std::move(reading);
  }
  // No host messenger, no handler or no data all mean no picture, which lets pasteTask() fall back
  // to text. Other errors pass on to imageTask().
  if (!host_link::messenger()) co_return std::nullopt;
  try {
    auto call = host_link::channel(QString::fromLatin1(host_link::imageClipboard))
                    .invoke(QStringLiteral("readImage"));
    const QVariant value = co_await std::move(call);
    if (value.isNull() || value.toByteArray().isEmpty()) co_return std::nullopt;
    co_return value.toByteArray();
  } catch (const engine::MissingHandler&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QByteArray>> CommentComposerState::readPickedFile() {
  QString path;
  if (pickFile) {
    auto choosing = pickFile();
    path = co_await std::move(choosing);
  } else {
    Q_EMIT fileRequested();
    auto choosing = picking.ask();
    path = co_await std::move(choosing);
  }
  if (path.isEmpty()) co_return std::nullopt;
  // QFile needs a local path, so a file URL is converted first.
  const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
  if (QFileInfo(local).size() > imageBytesLimit)
    throw ApiFailure(413, QStringLiteral("评论图片不能超过 1 MB"));
  QFile file(local);
  if (!file.open(QIODevice::ReadOnly)) throw ApiFailure(400, QStringLiteral("无法读取图片文件"));
  // Reading one byte past the limit lets validateCommentImage() refuse a file that grew after the
  // size check, without loading all of it.
  co_return file.read(imageBytesLimit + 1);
}

// A closed panel has to be reported with an empty path too: the waiting task keeps the composer
// busy until it gets an answer.
void CommentComposerState::filePicked(const QString& path) { picking.answer(path); }

QCoro::Task<> CommentComposerState::pasteTask() {
  QPointer<CommentComposerState> self(this);
  auto running = imageTask([self]() -> QCoro::Task<std::optional<QByteArray>> {
    if (!self) co_return std::nullopt;
    auto reading = self->readClipboardImage();
    co_return co_await std::move(reading);
  });
  const bool handled = co_await std::move(running);
  // Text is tried only when the clipboard gave no picture. The session is checked again because it
  // may have changed during the read, which also yields false.
  if (handled || !self || !self->active()) co_return;
  const QString text = self->clipboardText            ? self->clipboardText()
                       : QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text()
                                                      : QString();
  // Goes to the selection as it is now, not the one noted before the picture was looked for.
  if (!text.isEmpty() && self->active()) self->insert(text);
}

QCoro::Task<> CommentComposerState::pickTask() {
  QPointer<CommentComposerState> self(this);
  auto running = imageTask([self]() -> QCoro::Task<std::optional<QByteArray>> {
    if (!self) co_return std::nullopt;
    auto reading = self->readPickedFile();
    co_return co_await std::move(reading);
  });
  // The result is ignored: a cancelled choice has no fallback.
  co_await std::move(running);
}

void CommentComposerState::paste() { feedbackTo.launch(pasteTask()); }
void CommentComposerState::pick() { feedbackTo.launch(pickTask()); }
