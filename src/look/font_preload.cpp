#include "look/font_preload.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QtConcurrent>
#include <mutex>

#include "look/theme.h"

namespace font_preload {

namespace {
// The faces of the first page: the theme's text in its regular and heavy weights (Chinese and
// Latin letters) and the icons. Laying a line out in each finds its faces and their fallbacks.
void measureFirstFaces(const QString& iconFamily) {
  QFont text = Theme::applicationFont();
  QFontMetricsF(text).horizontalAdvance(QStringLiteral("登录 Lyrano"));
  text.setWeight(QFont::ExtraBold);
  QFontMetricsF(text).horizontalAdvance(QStringLiteral("登录 Lyrano"));
  QFontMetricsF(QFont(iconFamily)).horizontalAdvance(QStringLiteral("person"));
}
}  // namespace

void start() {
  static std::once_flag started;
  std::call_once(started, [] {
    const QString iconFamily = Theme::instance()->iconFont();
    // The font database and the fallbacks it finds are shared by every thread: a worker lists
    // every face (fontconfig reads its configuration and caches for it) and finds the fallbacks.
    (void)QtConcurrent::run([iconFamily] {
      QFontDatabase::families();
      measureFirstFaces(iconFamily);
    });
  });
}

}  // namespace font_preload
