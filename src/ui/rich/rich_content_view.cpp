#include "ui/rich/rich_content_view.h"

#include <malloc.h>

#include <cmath>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/html/dom.h"
#include "core/media/worker.h"
#include "core/net/api.h"
#include "core/net/site_api.h"
#include "look/line_pitch.h"
#include "look/theme.h"
#include "ui/rich/rich_selection.h"
#include "ui/rich/sticker_images.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThreadPool>

namespace rich_content {

namespace {
double channel(double c) {
  c /= 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c) {
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
std::optional<double> boundOf(const QVariant& value) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!value.isValid() || value.isNull() || !ok || !std::isfinite(number) || number <= 0) return std::nullopt;
  return number;
}
}  // namespace

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blend(const QColor& base, const QColor& over, double amount) {
  const auto mix = [amount](int a, int b) { return int(std::lround(a + (b - a) * amount)); };
  return QColor(mix(base.red(), over.red()), mix(base.green(), over.green()), mix(base.blue(), over.blue()));
}

BoxColors boxColors(const QColor& surface, const QColor& onSurface, const QColor& brand) {
  // On white this gives the long-standing #f1edfb box with a #dfd5f5 border.
  return {blend(surface, brand, 0.12), blend(surface, brand, 0.28), onSurface};
}

QSizeF imageSize(const ImageBox& box, const QSizeF& natural) {
  const double maxW = std::isfinite(box.maxWidth) ? box.maxWidth : 1e9;
  const double maxH = std::isfinite(box.maxHeight) ? box.maxHeight : 1e9;
  const bool known = natural.width() > 0 && natural.height() > 0;
  if (!known) {
    // Waiting for the picture, or it failed: a modest box, never wider than the column.
    return {box.width.value_or(std::min(maxW, 360.0)), box.height.value_or(std::min(maxH, 200.0))};
  }
  const double aspect = natural.height() / natural.width();
  if (box.width && box.height) return {*box.width, *box.height};
  double w, h;
  if (box.width) {
    w = *box.width;
    h = w * aspect;
  } else if (box.height) {
    h = *box.height;
    w = h / aspect;
  } else {
    w = natural.width();
    h = natural.height();
  }
  // Shrink, keeping the picture's shape, until both bounds hold.
  if (w > maxW) {
    w = maxW;
    h = w * aspect;
  }
  if (h > maxH) {
    h = maxH;
    w = h / aspect;
  }
  return {std::max(1.0, std::round(w)), std::max(1.0, std::round(h))};
}

QList<QColor> rainbowStops() {
  return {QColor(0xE65C83), QColor(0xBD8A20), QColor(0x2E9F78), QColor(0x477BD2), QColor(0xA85AC4)};
}

namespace {
QColor rainbowAt(double t) {
  const QList<QColor> stops = rainbowStops();
  const double scaled = std::clamp(t, 0.0, 1.0) * double(stops.size() - 1);
  const int i = std::min(int(scaled), int(stops.size()) - 2);
  return blend(stops[i], stops[i + 1], scaled - i);
}
bool visible(char32_t c) { return !QChar::isSpace(c); }
}  // namespace

QString rainbowHtml(const QString& source) {
  html::Node::Owned fragment;
  try {
    fragment = html::parseFragment(source);
  } catch (const FormatError&) {
    return html::escapeText(source);
  }
  // Text nodes in document order, walked without recursion.
  std::vector<html::Node*> texts;
  std::vector<html::Node*> stack{fragment.get()};
  while (!stack.empty()) {
    html::Node* node = stack.back();
    stack.pop_back();
    if (node->isText()) {
      texts.push_back(node);
      continue;
    }
    for (auto it = node->children().rbegin(); it != node->children().rend(); ++it) stack.push_back(it->get());
  }
  qsizetype total = 0;
  for (const html::Node* text : texts)
    for (char32_t c : text->data().toUcs4()) total += visible(c);
  if (total == 0) return fragment->innerHtml();
  qsizetype index = 0;
  for (html::Node* text : texts) {
    std::vector<html::Node::Owned> pieces;
    QString pending;
    QString pendingColor;
    auto flush = [&] {
      if (pending.isEmpty()) return;
      if (pendingColor.isEmpty()) {
        pieces.push_back(html::Node::makeText(pending));
      } else {
        auto span = html::Node::makeElement(QStringLiteral("span"));
        span->setAttribute(QStringLiteral("style"), QStringLiteral("color:") + pendingColor);
        span->appendChild(html::Node::makeText(pending));
        pieces.push_back(std::move(span));
      }
      pending.clear();
    };
    for (char32_t c : text->data().toUcs4()) {
      // Spaces go with the run before them; each visible character takes its place's colour.
      const QString color = visible(c)
                                ? rainbowAt(total == 1 ? 0.0 : double(index++) / double(total - 1)).name()
                                : pendingColor;
      if (color != pendingColor) flush();
      pendingColor = color;
      pending += QString::fromUcs4(&c, 1);
    }
    flush();
    text->replaceWith(std::move(pieces));
  }
  return fragment->innerHtml();
}

QString placeholderTitle(const Block& block) {
  if (block.kind == Block::Video) return QStringLiteral("视频 · ") + block.title;
  if (block.kind == Block::Lottery) return QStringLiteral("抽奖 #") + QString::number(block.lotteryId);
  return QString();
}

QString placeholderText(const Block& block) {
  if (block.kind == Block::Video) return QStringLiteral("此处将播放文章视频：") + block.url;
  if (block.kind == Block::Lottery) return QStringLiteral("此处将显示文章抽奖卡片");
  return QString();
}

}  // namespace rich_content

// ---- RichContentModel ----

void RichContentModel::setHtml(const QString& value) {
  if (value == source) return;
  source = value;
  rebuild();
}

void RichContentModel::setSourceUrl(const QString& value) {
  if (value == page) return;
  page = value;
  rebuild();
}

namespace {
// Rainbow runs come out of the worker already coloured, so the view never parses either.
QVariantList variantBlocks(std::vector<rich_content::Block> blocks) {
  for (rich_content::Block& block : blocks)
    for (rich_content::Run& run : block.runs)
      if (run.kind == rich_content::Run::Rainbow) run.html = rich_content::rainbowHtml(run.html);
  return rich_content::toVariant(blocks);
}

// A body this long frees megabytes when its parse ends and when its view goes, which malloc keeps
// in its arenas (one per pool thread, besides the GUI thread's) unless told to give it back.
constexpr qsizetype kTrimAfter = 256 * 1024;

// The whole build, parse included, on a worker.
QVariantList buildBlocks(const QString& html, const QString& sourceUrl, const rich_content::Rules& rules) {
  QVariantList out = variantBlocks(rich_content::build(html, sourceUrl, rules));
  if (html.size() >= kTrimAfter) malloc_trim(0);
  return out;
}

// A moment after the last long body left (its blocks and the items built of them are freed on the
// GUI thread as its page goes), the free pages of every arena go back, on a pool thread. Several
// bodies leaving together make one trim.
constexpr int kTrimDelayMs = 1000;
void trimSoon() {
  static QPointer<QTimer> timer;
  if (!timer) {
    if (!QCoreApplication::instance()) return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setInterval(kTrimDelayMs);
    QObject::connect(timer, &QTimer::timeout,
                     [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
  }
  timer->start();
}

// The head of a long body is built first, and the rest only once the view has drawn the head: its
// blocks cover far more than a screen (a screen holds about a thousand characters of text; the first 32,768
// characters of markup hold several), so the first screen no longer waits for the whole article.
// A head of fewer blocks than a screen may hold (one long table, say) is tried once more, longer.
constexpr qsizetype kHeadChars = 32 * 1024;
constexpr qsizetype kHeadBlocks = 24;
QVariantList buildHeadBlocks(const QString& html, const QString& sourceUrl,
                             const rich_content::Rules& rules) {
  std::vector<rich_content::Block> head = rich_content::buildHead(html, sourceUrl, rules, kHeadChars);
  if (qsizetype(head.size()) < kHeadBlocks)
    head = rich_content::buildHead(html, sourceUrl, rules, 4 * kHeadChars);
  return variantBlocks(std::move(head));
}

// A body that cannot be shown (too deep, too large, not parsable) reads as the refusal's text where
// its blocks would stand: one paragraph of escaped text.
QVariantList refusalBlocks(const QString& text) {
  rich_content::Block paragraph;
  paragraph.runs.push_back(rich_content::Run{rich_content::Run::Html, html::escapeText(text), {}, {}});
  return rich_content::toVariant({paragraph});
}

// What a build hands back: every block, or the refusal.
using Delivery = std::function<void(RichContentModel*, quint64, QVariantList, QString)>;

// The head's blocks, or none when the head cannot stand for the start of the body (the whole build
// then meets the same fault and says what it is).
QCoro::Task<> buildHeadInBackground(QPointer<RichContentModel> model, quint64 generation, QString html,
                                    QString sourceUrl, rich_content::Rules rules,
                                    std::function<void(RichContentModel*, quint64, QVariantList)> deliver) {
  // Named first: GCC 12 mishandles temporaries that live across a co_await.
  auto work = [html, sourceUrl, rules] { return buildHeadBlocks(html, sourceUrl, rules); };
  QVariantList head;
  try {
    auto heading = media_worker::run(std::move(work));
    head = co_await std::move(heading);
  } catch (...) {
    head.clear();
  }
  if (model) deliver(model.data(), generation, std::move(head));
}

QCoro::Task<> buildInBackground(QPointer<RichContentModel> model, quint64 generation, QString html,
                                QString sourceUrl, rich_content::Rules rules, Delivery deliver) {
  auto work = [html, sourceUrl, rules] { return buildBlocks(html, sourceUrl, rules); };
  QVariantList blocks;
  QString failure;
  try {
    auto task = media_worker::run(std::move(work));
    blocks = co_await std::move(task);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    zone::record(error, QStringLiteral("rich-content"));
    failure = api::failureText(error);
    blocks = refusalBlocks(failure);
  }
  if (model) deliver(model.data(), generation, std::move(blocks), std::move(failure));
}

// Read on this thread (the deployment), copied into the jobs.
rich_content::Rules modelRules() {
  rich_content::Rules rules = rich_content::Rules::standard();
  rules.stickerMarkup = &sticker_images::tag;
  rules.paragraphPerBlock = true;
  return rules;
}

// How long the rest of a body waits for its head to be drawn when no view says it has been (a
// renderer that is not on screen).
constexpr int kRestWaitMs = 250;
}  // namespace

RichContentModel::RichContentModel(QObject* parent) : QObject(parent) {
  restWait.setSingleShot(true);
  restWait.setInterval(kRestWaitMs);
  connect(&restWait, &QTimer::timeout, this, &RichContentModel::buildRest);
}

RichContentModel::~RichContentModel() {
  if (source.size() >= kTrimAfter) trimSoon();
}

void RichContentModel::rebuild() {
  const quint64 ticket = ++generation;
  restWait.stop();
  if (!building) {
    building = true;
    Q_EMIT loadingChanged();
  }
  if (source.size() < 2 * kHeadChars) {
    buildRest();
    return;
  }
  zone::detach(buildHeadInBackground(this, ticket, source, page, modelRules(),
                                     [](RichContentModel* self, quint64 ticket, QVariantList head) {
                                       if (ticket != self->generation) return;  // superseded
                                       if (head.isEmpty()) {
                                         self->buildRest();
                                         return;
                                       }
                                       self->list = std::move(head);
                                       self->refusal.clear();
                                       Q_EMIT self->changed();
                                       // The rest waits until the view has drawn these.
                                       self->restWait.start();
                                     }));
}

void RichContentModel::headShown() {
  if (restWait.isActive()) buildRest();
}

void RichContentModel::buildRest() {
  restWait.stop();
  zone::detach(buildInBackground(
      this, generation, source, page, modelRules(),
      [](RichContentModel* self, quint64 ticket, QVariantList blocks, QString failure) {
        if (ticket != self->generation) return;  // superseded
        if (self->building && rich_content::startsWith(blocks, self->list) && !self->list.isEmpty()) {
          // The head's blocks stay the very ones shown, so the views keep what they built of them.
          QVariantList grown = self->list;
          grown.append(blocks.mid(self->list.size()));
          blocks = std::move(grown);
        }
        self->list = std::move(blocks);
        self->refusal = std::move(failure);
        Q_EMIT self->changed();
        self->building = false;
        Q_EMIT self->loadingChanged();
      }));
}

// ---- RichStyle ----

RichStyle* RichStyle::create(QQmlEngine* engine, QJSEngine*) {
  sticker_images::install(engine);
  auto* style = new RichStyle(nullptr);
  style->engine = engine;
  return style;
}

QQmlComponent* RichStyle::blurEffect() {
  if (!blur && engine) {
    blur = new QQmlComponent(engine, this);
    blur->setData(QByteArrayLiteral("import Qt5Compat.GraphicalEffects\n"
                                    "GaussianBlur { radius: 16; samples: 33; deviation: 8 }\n"),
                  QUrl(QStringLiteral("qrc:/Lyrano/App/RichBlurEffect.qml")));
  }
  return blur;
}

QString RichStyle::runHtml(const QString& html, double fontSize) const {
  if (!html.contains(QLatin1String("image://rich-sticker/"))) return html;
  QString out = html;
  out.replace(QLatin1String("/{color}/"), u'/' + Theme::instance()->onSurfaceVariant().name().mid(1) + u'/');
  out.replace(QLatin1String("/{size}"), u'/' + QString::number(qRound(fontSize)));
  return out;
}

QString RichStyle::selectableRunHtml(const QString& html, double fontSize) const {
  return runHtml(rich_selection::styledHtml(html), fontSize);
}

int RichStyle::linePixels(double fontSize) const { return line_pitch::pixels(fontSize, lineHeight()); }

RichStyle::RichStyle(QObject* parent) : QObject(parent) {
  connect(Theme::instance(), &Theme::changed, this, &RichStyle::changed);
}

namespace {
rich_content::BoxColors themeBox() {
  const Theme* theme = Theme::instance();
  return rich_content::boxColors(theme->surface(), theme->onSurface(), theme->brand());
}
rich_content::Block blockOf(const QVariantMap& map) {
  rich_content::Block block;
  const QString kind = map.value(QStringLiteral("kind")).toString();
  if (kind == u"video") block.kind = rich_content::Block::Video;
  if (kind == u"lottery") block.kind = rich_content::Block::Lottery;
  if (kind == u"image") block.kind = rich_content::Block::Image;
  block.url = map.value(QStringLiteral("url")).toString();
  block.title = map.value(QStringLiteral("title")).toString();
  block.lotteryId = map.value(QStringLiteral("lotteryId")).toLongLong();
  block.widthSpec = map.value(QStringLiteral("widthSpec")).toString();
  block.heightSpec = map.value(QStringLiteral("heightSpec")).toString();
  return block;
}
}  // namespace

QColor RichStyle::boxBackground() const { return themeBox().background; }
QColor RichStyle::boxBorder() const { return themeBox().border; }
QColor RichStyle::boxText() const { return themeBox().text; }
QColor RichStyle::spoilerRevealed() const {
  return Theme::instance()->alpha(Theme::instance()->brand(), 0.08);
}

QVariantMap RichStyle::imageHeaders() const {
  return {{QStringLiteral("Referer"), deployment::current().siteOrigin + QLatin1Char('/')},
          {QStringLiteral("User-Agent"), QString::fromLatin1(SiteApi::userAgent)}};
}

QVariantMap RichStyle::imageGeometry(const QVariantMap& block, double columnWidth, const QVariant& maxWidth,
                                     const QVariant& maxImageHeight, const QSizeF& natural) const {
  const auto box =
      rich_content::imageBox(blockOf(block), std::max(1.0, columnWidth), rich_content::boundOf(maxWidth),
                             rich_content::boundOf(maxImageHeight));
  const QSizeF size = rich_content::imageSize(box, natural);
  return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

int RichStyle::decodeWidth(double columnWidth, const QVariant& maxWidth, double devicePixelRatio) const {
  constexpr int step = 160;
  const double bound = std::min(std::max(1.0, columnWidth), rich_content::boundOf(maxWidth).value_or(1e9));
  const double device = bound * std::clamp(devicePixelRatio, 1.0, 4.0);
  return int(std::ceil(device / step)) * step;
}

QString RichStyle::placeholderTitle(const QVariantMap& block) const {
  return rich_content::placeholderTitle(blockOf(block));
}
QString RichStyle::placeholderText(const QVariantMap& block) const {
  return rich_content::placeholderText(blockOf(block));
}
