/*
 * Writes what an inline object looks like into a character format and later draws the object from
 * that format alone. objectFormat stores the kind, label, address, blur and box size;
 * intrinsicSize and drawObject read them back, so layout and drawing agree on one box. The first
 * drawing of an image calls load, which files the result under its address in images or failed and
 * then tells the owner through the loaded callback. A later drawing finds the picture, or the
 * failure card, there.
 */
#include "ui/editor/visual_text_objects.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <algorithm>

#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/media/image_dimensions.h"
#include "look/theme.h"
#include "ui/images/image_cache.h"

namespace visual_objects {

namespace {
constexpr double kCardHeight = 52;
}

// The scheme is lowered before it is compared, and a host is required, so a relative address such
// as "a.png" is refused. Looking for '@' in the whole authority refuses an address with user
// information even when the user name is empty.
bool loadableImage(const std::optional<QString>& src) {
  if (!src) return false;
  const QUrl url(*src, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() &&
         !url.authority(QUrl::FullyEncoded).contains(u'@');
}

QSizeF boxSize(const VisualObject& object, AtomKind kind, double objectWidth) {
  if (kind != AtomKind::Image || !loadableImage(object.src)) return {objectWidth, kCardHeight};
  // Missing dimensions are derived: with an objectWidth of 280 and neither size usable the box is
  // 280 by 180, and with a width of 140 and no usable height it is 140 by 140 * 180 / 280 = 90.
  const double width = image_dimensions::imageDimension(object.width, objectWidth).value_or(objectWidth);
  const double height = image_dimensions::imageDimension(object.height, 400).value_or(width * 180 / 280);
  return {width, height};
}

QTextCharFormat objectFormat(const VisualObject& object, AtomKind kind, double objectWidth) {
  QTextCharFormat format;
  format.setObjectType(kObjectType);
  format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  format.setProperty(Kind, int(kind));
  format.setProperty(Label, object.label);
  // Source is left out for an image that may not be loaded. drawObject takes the empty address as
  // its sign to draw a card, and boxSize gave the same object a card's height by the same test.
  if (kind == AtomKind::Image && loadableImage(object.src)) format.setProperty(Source, *object.src);
  format.setProperty(Blurred, object.blurred);
  const QSizeF box = boxSize(object, kind, objectWidth);
  format.setProperty(BoxWidth, box.width());
  format.setProperty(BoxHeight, box.height());
  return format;
}

// Averages rows, then columns, three times over. In the premultiplied format a transparent pixel
// adds no colour of its own to its neighbours, and colour and alpha are divided alike, so no
// colour exceeds its alpha.
QImage blurred(const QImage& image) {
  // Three box blurs of radius 7 come close to a Gaussian of sigma 8.
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = out.width(), h = out.height(), r = 7;
  // An empty image must leave here: the clamp further down would get an upper bound of -1.
  if (w == 0 || h == 0) return out;
  std::vector<QRgb> line(std::size_t(std::max(w, h)));
  auto pass = [&](bool horizontal) {
    const int length = horizontal ? w : h, lines = horizontal ? h : w;
    for (int l = 0; l < lines; ++l) {
      auto at = [&](int i) -> QRgb& {
        return horizontal ? reinterpret_cast<QRgb*>(out.scanLine(l))[i]
                          : reinterpret_cast<QRgb*>(out.scanLine(i))[l];
      };
      // The pass writes over the pixels it reads, while the moving window still needs the old
      // values up to seven places back, so it reads from this copy.
      for (int i = 0; i < length; ++i) line[std::size_t(i)] = at(i);
      int sum[4] = {0, 0, 0, 0};
      auto add = [&](int i, int sign) {
        // Places outside the image repeat the edge pixel. The window therefore holds 15 samples
        // everywhere, and the borders do not fade.
        const QRgb p = line[std::size_t(std::clamp(i, 0, length - 1))];
        sum[0] += sign * qRed(p), sum[1] += sign * qGreen(p), sum[2] += sign * qBlue(p),
            sum[3] += sign * qAlpha(p);
      };
      for (int i = -r; i <= r; ++i) add(i, 1);
      const int n = 2 * r + 1;
      for (int i = 0; i < length; ++i) {
        at(i) = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
        // Moves the window by one instead of summing 15 pixels again: after pixel 0 was written
        // from -7..7, pixel 8 comes in and -7 goes out, leaving -6..8 for pixel 1.
        add(i + r + 1, 1);
        add(i - r, -1);
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
  return out;
}

}  // namespace visual_objects

VisualTextObjects::VisualTextObjects(std::function<void(const QString&)> loaded, QObject* parent)
    : QObject(parent), loaded(std::move(loaded)) {}

// Adds a margin of 3 at each side and 2 above and below, which drawObject takes off again; a card
// of 280 by 52 takes up 286 by 56 in the line. The two must change together.
QSizeF VisualTextObjects::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  return {format.doubleProperty(visual_objects::BoxWidth) + 6,
          format.doubleProperty(visual_objects::BoxHeight) + 4};
}

void VisualTextObjects::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                   const QTextFormat& format) {
  ++drawCount;
  const QRectF box = rect.adjusted(3, 2, -3, -2);
  const QString address = format.stringProperty(visual_objects::Source);
  const auto kind = AtomKind(format.intProperty(visual_objects::Kind));
  if (address.isEmpty()) {
    const QString label = format.stringProperty(visual_objects::Label);
    const QString icon = kind == AtomKind::Table          ? QStringLiteral("table_chart")
                         : kind == AtomKind::DownloadCard ? QStringLiteral("cloud_download")
                         : kind == AtomKind::ExternalLink ? QStringLiteral("open_in_browser")
                         : kind == AtomKind::Rule         ? QStringLiteral("horizontal_rule")
                         : kind == AtomKind::Image        ? QStringLiteral("image")
                                                          : QStringLiteral("widgets");
    drawCard(painter, box, label.isEmpty() ? QStringLiteral("网站组件") : label, icon);
    return;
  }
  // Failed addresses stay in the set for as long as this object lives, so drawing one again starts
  // no new request.
  if (failed.contains(address)) {
    drawCard(painter, box, QStringLiteral("图片暂时无法加载 · 地址已保留"), QStringLiteral("image"));
    return;
  }
  const bool blur = format.boolProperty(visual_objects::Blurred);
  const auto found = images.constFind(blur ? QStringLiteral("blur:") + address : address);
  if (found == images.constEnd()) {
    // Safe to reach on every redraw, since load ignores an address that is already under way. The
    // plain box drawn below fills the same space as the picture will, so its arrival moves no
    // text.
    load(address);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::instance()->surfaceContainerHigh());
    painter->drawRoundedRect(box, 8, 8);
    painter->restore();
    return;
  }
  // Fitted inside the box (contain), centred.
  const QSizeF fitted = QSizeF(found->size()).scaled(box.size(), Qt::KeepAspectRatio);
  // A picture of 600 by 300 in a box of 280 by 180 is scaled to 280 by 140, which leaves 20 free
  // above and below.
  const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, *found);
  painter->restore();
}

void VisualTextObjects::drawCard(QPainter* painter, const QRectF& rect, const QString& label,
                                 const QString& icon) {
  const Theme* theme = Theme::instance();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(theme->alpha(theme->brand(), 0.1));
  painter->drawRoundedRect(rect, 10, 10);
  QFont glyph(theme->iconFont());
  glyph.setPixelSize(20);
  painter->setFont(glyph);
  painter->setPen(theme->brand());
  const QRectF iconBox(rect.left() + 10, rect.top(), 24, rect.height());
  painter->drawText(iconBox, Qt::AlignCenter, icon);
  QFont small = painter->font();
  small.setFamilies(QGuiApplication::font().families());
  small.setPixelSize(12);
  painter->setFont(small);
  painter->setPen(theme->onSurfaceVariant());
  // Leaves 8 on both sides of the text: in a card from 0 to 280 the icon ends at 34, and the text
  // runs from 42 to 272.
  const QRectF textBox(iconBox.right() + 8, rect.top() + 4, rect.right() - iconBox.right() - 16,
                       rect.height() - 8);
  // At most two lines, cut with an ellipsis.
  const QFontMetricsF metrics(small);
  QString first = label, second;
  // Looks for the longest start of the label that fits, from the full length down. A label that
  // fits whole leaves nothing for the second line; if not even one character fits, the whole label
  // stays on the first.
  for (qsizetype cut = label.size(); cut > 0; --cut) {
    if (metrics.horizontalAdvance(label.left(cut)) <= textBox.width()) {
      first = label.left(cut);
      second = metrics.elidedText(label.mid(cut), Qt::ElideRight, textBox.width());
      break;
    }
  }
  const double lineHeight = metrics.height();
  const double top = textBox.center().y() - (second.isEmpty() ? lineHeight / 2 : lineHeight);
  painter->drawText(QRectF(textBox.left(), top, textBox.width(), lineHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, first);
  if (!second.isEmpty())
    painter->drawText(QRectF(textBox.left(), top + lineHeight, textBox.width(), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, second);
  painter->restore();
}

void VisualTextObjects::load(const QString& address) {
  if (pending.contains(address)) return;
  pending.insert(address);
  QPointer<VisualTextObjects> self(this);
  // The lambda captures nothing and takes its values as parameters: a coroutine keeps copies of
  // its parameters in its frame, while captures would be gone with the lambda once load returns.
  auto run = [](QPointer<VisualTextObjects> self, QString address) -> QCoro::Task<> {
    QImage picture;
    try {
      ImageKey key;
      key.url = address;
      key.headers.insert("Referer", (deployment::current().siteOrigin + u'/').toUtf8());
      key.headers.insert("User-Agent", "Mozilla/5.0 LyranoDesktop/0.7.1");
      key.decodeWidth = 600;
      auto loading = ImageCache::shared().load(key);
      const std::shared_ptr<const DecodedImage> image = co_await std::move(loading);
      if (image && !image->frames.isEmpty()) picture = image->frames.first();
    } catch (...) {
      // Drawn as the card of an image that cannot be loaded.
    }
    // The object may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!self) co_return;
    self->pending.remove(address);
    if (picture.isNull()) {
      self->failed.insert(address);
    } else {
      self->images.insert(address, picture);
      // Both forms are stored because the load knows only the address, while the same picture can
      // stand in the document once blurred and once plain.
      self->images.insert(QStringLiteral("blur:") + address, visual_objects::blurred(picture));
    }
    // A picture in the memory cache arrives at once, while the text view is still drawing the
    // box that asked for it; a change of the document then would be lost with that frame, so the
    // view hears of it from the event loop.
    QMetaObject::invokeMethod(
        self.data(),
        [self, address] {
          if (self && self->loaded) self->loaded(address);
        },
        Qt::QueuedConnection);
  };
  zone::detach(run(self, address));
}
