#include "look/font_preload.h"

#include <fontconfig/fontconfig.h>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTimer>
#include <QtConcurrent>
#include <map>
#include <mutex>

#include "look/theme.h"

namespace font_preload {

namespace {

bool webFontFile(const QByteArray& file) {
  const QByteArray lower = file.toLower();
  return lower.endsWith(".woff") || lower.endsWith(".woff2");
}

QByteArray text(FcPattern* font, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(font, object, 0, &value) != FcResultMatch || !value) return {};
  return QByteArray(reinterpret_cast<const char*>(value));
}

QByteArray faceOf(FcPattern* font) { return text(font, FC_FAMILY) + '\n' + text(font, FC_STYLE); }

// The process's font list, made before Qt reads it, without the web files that have plain twins
// (see dropWebTwins).
void preferPlainFontFiles() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return;
  // The configuration is no one else's yet: its list is pruned in place.
  if (FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem)) dropWebTwins(fonts);
  FcConfigSetCurrent(config);
  FcConfigDestroy(config);  // the current configuration holds it now
}

// The faces of the first page: the theme's text in its regular and heavy weights (Chinese and
// Latin letters) and the icons. Laying a line out in each finds its faces and their fallbacks.
void measureFirstFaces(const QString& iconFamily) {
  QFont text = Theme::applicationFont();
  QFontMetricsF(text).horizontalAdvance(QStringLiteral("登录 Lyrano"));
  text.setWeight(QFont::ExtraBold);
  QFontMetricsF(text).horizontalAdvance(QStringLiteral("登录 Lyrano"));
  QFontMetricsF(QFont(iconFamily)).horizontalAdvance(QStringLiteral("person"));
}
// The sizes and weights of the first page's text: the type scale's roles, the login page's display
// lines (LoginPage.qml), and the icons of the kit's controls.
QList<QFont> firstPageFonts() {
  QList<QFont> fonts;
  const QFont text = Theme::applicationFont();
  const Theme* theme = Theme::instance();
  QList<std::pair<int, int>> sizes;
  for (const char* role :
       {"titleLarge", "titleMedium", "bodyLarge", "bodyMedium", "bodySmall", "labelLarge", "button"})
    sizes.append({theme->textSize(QLatin1String(role)), theme->textWeight(QLatin1String(role))});
  sizes += {{24, 800}, {28, 800}, {48, 800}, {12, 800}};
  for (const auto& [size, weight] : sizes) {
    QFont font = text;
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    fonts.append(font);
  }
  for (int size : {21, 18, 16, 34}) {
    QFont icon(theme->iconFont());
    icon.setPixelSize(size);
    fonts.append(icon);
  }
  return fonts;
}
}  // namespace

// Some families are installed both as TrueType or OpenType files and as WOFF and WOFF2 files of
// the same faces (Debian's icon font package puts all three in place). Fontconfig lists them as
// equal faces and Qt keeps the file it meets last, here the WOFF2 one, which FreeType decompresses
// and rebuilds for every thread that opens it: ~9 ms for the icon font, against ~1 ms for its
// TrueType file.
void dropWebTwins(FcFontSet* fonts) {
  std::map<QByteArray, bool> plain;  // family and style: whether a plain file has them
  for (int i = 0; i < fonts->nfont; ++i) {
    const QByteArray file = text(fonts->fonts[i], FC_FILE);
    bool& known = plain[faceOf(fonts->fonts[i])];
    known = known || (!file.isEmpty() && !webFontFile(file));
  }
  int kept = 0;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    if (webFontFile(text(font, FC_FILE)) && plain[faceOf(font)])
      FcPatternDestroy(font);
    else
      fonts->fonts[kept++] = font;
  }
  fonts->nfont = kept;
}

void start() {
  static std::once_flag started;
  std::call_once(started, [] {
    const QString iconFamily = Theme::instance()->iconFont();
    // The font database and the fallbacks it finds are shared by every thread: a worker lists
    // every face (fontconfig reads its configuration and caches for it) and finds the fallbacks.
    (void)QtConcurrent::run([iconFamily] {
      preferPlainFontFiles();
      QFontDatabase::families();
      measureFirstFaces(iconFamily);
    });
  });
}

void warmThisThread(QObject* context, std::function<bool()> wanted, std::function<bool()> idle) {
  auto* pacer = new QTimer(context);
  pacer->setInterval(1);
  auto fonts = std::make_shared<QList<QFont>>(firstPageFonts());
  QObject::connect(pacer, &QTimer::timeout, pacer,
                   [pacer, fonts, wanted = std::move(wanted), idle = std::move(idle)] {
                     if (fonts->isEmpty() || !wanted()) {
                       pacer->stop();
                       pacer->deleteLater();
                       return;
                     }
                     if (!idle()) return;
                     // Latin letters and ideographs: the face and its fallbacks for both.
                     QFontMetricsF(fonts->takeFirst()).horizontalAdvance(QStringLiteral("登录 Lyrano"));
                   });
  pacer->start();
}

}  // namespace font_preload
