#pragma once
// The comment composer: the text with its 5000-unit limit, the sticker panel, pictures uploaded
// from a file or the clipboard and inserted as their address, and the live preview. It hands the
// finished text to the comments pane and never posts it itself; every step is tied to the account
// and site session that were current when it opened. CommentComposer.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <functional>
#include <optional>

#include "base/json.h"
#include "core/state/app_state.h"
#include "ui/page_feedback.h"

namespace comment_composer {

inline constexpr int textLimit = 5000;
inline constexpr qint64 imageBytesLimit = 1048576;
inline constexpr qint64 imagePixelLimit = 40000000;

// Throws ApiFailure when the bytes are no acceptable comment picture (size, type, header).
void validateCommentImage(const QByteArray& bytes);
// The picture address of an upload answer: data.url, data.link, url, link (the first present), a
// site-relative path under the site origin; empty when none.
QString uploadedAddress(const Json& answer, const QString& siteOrigin);

}  // namespace comment_composer

class CommentComposerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int group READ group WRITE setGroup NOTIFY changed)
  Q_PROPERTY(bool stickersOpen READ stickersOpen WRITE setStickersOpen NOTIFY changed)
  Q_PROPERTY(bool previewOpen READ previewOpen WRITE setPreviewOpen NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString previewHtml READ previewHtml NOTIFY textChanged)
  Q_PROPERTY(QVariantList groups READ groups CONSTANT)
  Q_PROPERTY(QVariantList stickers READ stickers NOTIFY changed)
  Q_PROPERTY(int limit READ limit CONSTANT)
  Q_PROPERTY(bool canPublish READ canPublish NOTIFY textChanged)

 public:
  explicit CommentComposerState(QObject* parent = nullptr);
  ~CommentComposerState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  const QString& text() const { return body; }
  void setText(const QString& value);
  int group() const { return groupIndex; }
  void setGroup(int value);
  bool stickersOpen() const { return showStickers; }
  void setStickersOpen(bool value);
  bool previewOpen() const { return showPreview; }
  void setPreviewOpen(bool value);
  bool busy() const { return working; }
  const QString& error() const { return errorText; }
  QString previewHtml() const;
  QVariantList groups() const;
  QVariantList stickers() const;
  int limit() const { return comment_composer::textLimit; }
  bool canPublish() const { return !working && !body.trimmed().isEmpty(); }

  // The account and site session the composer belongs to; taken when it opens.
  Q_INVOKABLE void capture();
  bool active() const;

  // The selection the view reports (start and end, -1 when the field was never focused).
  Q_INVOKABLE void select(int start, int end);
  int selectionStart() const { return selStart; }
  int selectionEnd() const { return selEnd; }

  // Inserts at the selection (the current one when both are -2); false with the limit message.
  Q_INVOKABLE bool insert(const QString& text, int start = -2, int end = -2);
  Q_INVOKABLE void insertSticker(int number);
  Q_INVOKABLE void toggleStickers() { setStickersOpen(!showStickers); }
  Q_INVOKABLE void togglePreview() { setPreviewOpen(!showPreview); }
  Q_INVOKABLE void paste();
  Q_INVOKABLE void pick();
  // The trimmed text to hand back, empty when nothing may be sent.
  Q_INVOKABLE QString publish() const;
  // The view's file panel closed: the chosen local file, or empty.
  Q_INVOKABLE void filePicked(const QString& path);

  QCoro::Task<> pasteTask();
  QCoro::Task<> pickTask();
  // Runs one picture source: true when handled (uploaded, refused or failed), false when it gave
  // no picture.
  using Source = std::function<QCoro::Task<std::optional<QByteArray>>()>;
  QCoro::Task<bool> imageTask(Source source);
  QCoro::Task<> upload(QByteArray bytes, int start, int end, QString text);

  // Replacements for the host clipboard and the file panel (tests).
  std::function<QCoro::Task<std::optional<QByteArray>>()> clipboardImage;
  std::function<QString()> clipboardText;
  std::function<QCoro::Task<QString>()> pickFile;

 Q_SIGNALS:
  void changed();
  void textChanged();
  // The view puts a collapsed cursor there and focuses the field.
  void cursorRequested(int position);
  // The view opens its file panel and answers through filePicked().
  void fileRequested();

 private:
  void fail(const QString& message);
  QCoro::Task<std::optional<QByteArray>> readClipboardImage();
  QCoro::Task<std::optional<QByteArray>> readPickedFile();

  QPointer<AppState> state;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("comments"));
  QString body;
  int selStart = -1;
  int selEnd = -1;
  int groupIndex = 0;
  bool showStickers = false;
  bool showPreview = false;
  bool working = false;
  QString errorText;
  qint64 uid = 0;
  int generation = 0;
  qint64 jar = 0;
  bool captured = false;
  shared::ViewAnswer picking;
};
