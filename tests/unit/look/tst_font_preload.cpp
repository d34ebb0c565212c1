// The start's font list: the web files of faces that also come as plain font files are left out.
// The GUI thread's font engines are made only while it is idle, and no longer once unwanted.
#include <fontconfig/fontconfig.h>
#include <QtTest>

#include "look/font_preload.h"

namespace {
using Face = std::tuple<const char*, const char*, const char*>;  // file, family, style

FcFontSet* setOf(const QList<Face>& faces) {
  FcFontSet* fonts = FcFontSetCreate();
  for (const auto& [file, family, style] : faces) {
    FcPattern* font = FcPatternBuild(nullptr, FC_FILE, FcTypeString, file, FC_FAMILY, FcTypeString, family,
                                     FC_STYLE, FcTypeString, style, nullptr);
    FcFontSetAdd(fonts, font);
  }
  return fonts;
}

QStringList filesOf(const FcFontSet* fonts) {
  QStringList files;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file);
    files << QString::fromUtf8(reinterpret_cast<const char*>(file));
  }
  return files;
}
}  // namespace

class FontPreloadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void dropWebTwins() {
    FcFontSet* fonts = setOf({
        {"/f/truetype/Icons-Regular.ttf", "Icons", "Regular"},
        {"/f/woff/Icons-Regular.woff2", "Icons", "Regular"},
        {"/f/woff/Icons-Regular.WOFF", "Icons", "Regular"},
        // Another style of the family has no plain file: it stays.
        {"/f/woff/Icons-Outlined.woff2", "Icons", "Outlined"},
        // A family that comes only as web files stays whole.
        {"/f/woff/Web-Regular.woff2", "Web Only", "Regular"},
        {"/f/woff/Web-Regular.woff", "Web Only", "Regular"},
        // Plain files are never left out, twins or not.
        {"/f/opentype/Sans-Regular.otf", "Sans", "Regular"},
        {"/f/truetype/Sans-Regular.ttf", "Sans", "Regular"},
        {"/f/opentype/Sans-Bold.otf", "Sans", "Bold"},
        {"/f/woff/Sans-Bold.woff2", "Sans", "Bold"},
    });
    font_preload::dropWebTwins(fonts);
    QCOMPARE(filesOf(fonts), QStringList({"/f/truetype/Icons-Regular.ttf", "/f/woff/Icons-Outlined.woff2",
                                          "/f/woff/Web-Regular.woff2", "/f/woff/Web-Regular.woff",
                                          "/f/opentype/Sans-Regular.otf", "/f/truetype/Sans-Regular.ttf",
                                          "/f/opentype/Sans-Bold.otf"}));
    FcFontSetDestroy(fonts);
  }

  // While the thread is busy nothing is made; once unwanted the pacing timer goes.
  void warmingWaitsAndStops() {
    QObject context;
    bool wanted = true;
    int asked = 0;
    font_preload::warmThisThread(
        &context, [&] { return wanted; }, [&] { return ++asked, false; });
    QTRY_VERIFY(asked >= 3);
    wanted = false;
    QTRY_VERIFY(context.findChildren<QTimer*>().isEmpty());
  }

  // Left idle and wanted, it makes every font of its list and then ends by itself.
  void warmingEndsWhenAllAreMade() {
    QObject context;
    int made = 0;
    font_preload::warmThisThread(
        &context, [] { return true; }, [&] { return ++made, true; });
    QTRY_VERIFY(context.findChildren<QTimer*>().isEmpty());
    QVERIFY(made > 10);
  }
};

QTEST_MAIN(FontPreloadTest)
#include "tst_font_preload.moc"
