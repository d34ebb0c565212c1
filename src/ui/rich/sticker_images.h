#pragma once
// Site stickers drawn inside rich text: the text item asks for "image://rich-sticker/<id>" and
// gets the picture from the client's image cache (with the site's request headers), fitted into
// 32 by 32, or, when it cannot be loaded, its alt text drawn as a picture so it reads as text.
#include <QColor>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QString>

namespace sticker_images {

inline constexpr const char* providerName = "rich-sticker";
inline constexpr int side = 32;

// The <img> tag standing for a sticker in rich text.
QString tag(const QString& url, const QString& alt);
// The provider's id for a sticker, and the parts read back from it.
struct Request {
  QString url;
  QString alt;
  QColor color = QColor(0x4A4458);
  int fontSize = 17;
};
QString id(const Request& request);
Request parse(const QString& id);

// The alt text as a picture one text line high, so that it sits in the line like the words.
QImage altImage(const Request& request);

// Registers the provider with `engine` once.
void install(class QQmlEngine* engine);

// How many sticker pictures are being answered or waiting to be released (tests wait for none
// once their views have gone).
int responsesAlive();

}  // namespace sticker_images

class StickerImageProvider : public QQuickAsyncImageProvider {
 public:
  explicit StickerImageProvider(class QQmlEngine* engine) : engine(engine) {}
  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

 private:
  QPointer<class QQmlEngine> engine;
};
