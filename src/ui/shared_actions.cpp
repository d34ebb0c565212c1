/*
 * Carries out what many views share: date texts and page icons, messages, dialogs, copying, and
 * opening links and pictures. The functions in `shared` do the work, the longer ones as coroutines
 * that hold their view through a QPointer, since it may go away while they wait. The SharedActions
 * methods convert QML's values and detach those coroutines, so a script never waits. A dialog is
 * made and opened by makePopup, and waitFinished turns its signal into the answer. A link is
 * sorted by decideLink and acted on by openLink; links read in the image viewer come back to
 * openLink.
 */
#include "ui/shared_actions.h"

#include <qcoro/qcorosignal.h>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimeZone>
#include <QUrl>

#include "base/iso_time.h"
#include "base/regex.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/media/media.h"
#include "core/net/api.h"
#include "ui/images/shared_pictures.h"
#include "ui/picture_confirm.h"
#include "ui/shared.h"
#include "ui/ui_values.h"

namespace shared {
namespace {

// Holds the replacement clock. As a function-local static it is built on first use, so it can be
// set regardless of the order in which other globals are initialised. Empty means the system
// clock.
std::function<QDateTime()>& clockSlot() {
  static std::function<QDateTime()> clock;
  return clock;
}

SystemOpener& openerSlot() {
  static SystemOpener opener;
  return opener;
}

QDateTime now() { return clockSlot() ? clockSlot()() : QDateTime::currentDateTime(); }

// The page icon table: the first row with a keyword in the title wins.
struct IconRow {
  QStringList keywords;
  const char* icon;
};
const QList<IconRow>& iconRows() {
  static const QList<IconRow> rows = {
      {{QStringLiteral("AI"), QStringLiteral("智能")}, "auto_awesome"},
      {{QStringLiteral("诊断")}, "bug_report"},
      {{QStringLiteral("安全"), QStringLiteral("密码"), QStringLiteral("邮箱")}, "shield"},
      {{QStringLiteral("外观"), QStringLiteral("阅读偏好")}, "palette"},
      {{QStringLiteral("更新")}, "system_update_alt"},
      {{QStringLiteral("设置")}, "tune"},
      {{QStringLiteral("通知")}, "notifications"},
      {{QStringLiteral("评论"), QStringLiteral("回复"), QStringLiteral("讨论")}, "chat_bubble_outline"},
      {{QStringLiteral("私信"), QStringLiteral("会话")}, "mail_outline"},
      {{QStringLiteral("聊天"), QStringLiteral("频道")}, "forum"},
      {{QStringLiteral("关注"), QStringLiteral("粉丝")}, "people"},
      {{QStringLiteral("动态")}, "dynamic_feed"},
      {{QStringLiteral("分类")}, "dashboard"},
      {{QStringLiteral("排行")}, "local_fire_department"},
      {{QStringLiteral("投稿"), QStringLiteral("草稿"), QStringLiteral("创作")}, "edit_note"},
      {{QStringLiteral("资料"), QStringLiteral("作者"), QStringLiteral("我的")}, "person"},
      {{QStringLiteral("收藏")}, "bookmarks"},
      {{QStringLiteral("足迹"), QStringLiteral("记录"), QStringLiteral("历史")}, "history"},
      {{QStringLiteral("搜索")}, "manage_search"},
      {{QStringLiteral("下载")}, "download"},
      {{QStringLiteral("发现"), QStringLiteral("首页")}, "explore"},
  };
  return rows;
}

QQuickItem* messageHostOf(QQuickItem* context) {
  // The nearest host wins: at each step up, the item itself and then its direct children are
  // tried, so a host that is only a sibling of an ancestor is found too.
  for (QQuickItem* item = context; item; item = item->parentItem()) {
    if (item->objectName() == QLatin1String("messageHost")) return item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
      if (child->objectName() == QLatin1String("messageHost")) return child;
  }
  // A dialog's items hang below the window's overlay, beside the view that holds the host: the
  // window's one host, the first in its item tree.
  QQuickWindow* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  // Searches the window level by level rather than branch by branch, so a host close to the root
  // is preferred to one buried in an earlier branch.
  QList<QQuickItem*> level{window->contentItem()};
  while (!level.isEmpty()) {
    QList<QQuickItem*> next;
    for (QQuickItem* item : std::as_const(level)) {
      if (item->objectName() == QLatin1String("messageHost")) return item;
      next += item->childItems();
    }
    level = std::move(next);
  }
  return nullptr;
}

// A popup made from one of our QML files over the context's window.
QObject* makePopup(QQuickItem* context, const QString& file, const QVariantMap& properties) {
  // `context` must not be null here; callers check mounted() first. An item that no QML engine
  // made has no engine and gets no popup.
  QQmlEngine* engine = qmlEngine(context);
  if (!engine || !context->window()) return nullptr;
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Lyrano/App/") + file));
  QVariantMap initial = properties;
  // Inserted after the caller's properties, so it replaces a `parent` among them. It is given as
  // an initial property because it then holds before the popup's bindings are first evaluated.
  initial.insert(QStringLiteral("parent"), QVariant::fromValue<QObject*>(context->window()->contentItem()));
  QObject* popup = component.createWithInitialProperties(initial, qmlContext(context));
  if (!popup) {
    qWarning().noquote() << component.errorString();
    return nullptr;
  }
  // The window's content item owns the popup, so it is destroyed with the window even if nobody
  // answers it; waitFinished hears of that and gives false.
  popup->setParent(context->window()->contentItem());
  QMetaObject::invokeMethod(popup, "open");
  return popup;
}

// Waits for whichever comes first, the popup's finished(bool) or its destruction, which counts as
// false. The waiter lives in this coroutine's frame and is the receiver of both connections, so
// they end with it. The popup is removed with deleteLater because the answer may arrive from
// within its own signal, where deleting it at once would pull it from under the code still
// running.
QCoro::Task<bool> waitFinished(QPointer<QObject> popup) {
  if (!popup) co_return false;
  DialogWaiter waiter;
  QObject::connect(popup, SIGNAL(finished(bool)), &waiter, SLOT(finish(bool)));
  QObject::connect(popup, &QObject::destroyed, &waiter, [&waiter] { waiter.finish(false); });
  const auto result = co_await qCoro(&waiter, &DialogWaiter::resolved);
  if (popup) popup->deleteLater();
  co_return result;
}

}  // namespace

// Both replacements hold for the whole process; passing an empty function brings back the system's
// clock or opener.
void setClock(std::function<QDateTime()> clock) { clockSlot() = std::move(clock); }
void setSystemOpener(SystemOpener opener) { openerSlot() = std::move(opener); }

QString dateText(const Json& value) { return dateText(api::text(value)); }

QString dateText(const QString& raw) {
  const std::optional<QDateTime> parsed = iso_time::parse(raw);
  if (!parsed) return raw;
  // Both moments are turned into local time before their days are compared. For example, 18:30 UTC
  // on 1 May is 02:30 on 2 May at UTC+8: it reads "今天 02:30" while it is 2 May there, and "05-02
  // 02:30" on later days. Text that does not parse is returned as it came.
  const QDateTime at = parsed->toLocalTime();
  const QDate today = now().toLocalTime().date();
  const QString day = at.date() == today ? QStringLiteral("今天") : at.toString(QStringLiteral("MM-dd"));
  return day + QLatin1Char(' ') + at.toString(QStringLiteral("HH:mm"));
}

// The order matters: an article is recognised before the address is checked as an external one,
// and `external` rules out both the article and the image outcome but not that check. Only the
// path is matched against the picture endings, without regard to case, so an accepted https
// address ending in "/a.PNG?x=1" is an Image, and with `external` set it is System.
LinkDecision decideLink(const QString& address, bool external) {
  const qint64 id = api::articleId(address);
  if (!external && id >= 1) return {LinkDecision::Article, id};
  if (!api::safeExternal(address)) return {LinkDecision::Refused, 0};
  const QUrl url(address);
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") && !external) {
    static const Regex picture(QStringLiteral("\\.(?:png|jpe?g|gif|webp|bmp)$"), QStringLiteral("i"));
    if (picture.test(url.path())) return {LinkDecision::Image, 0};
  }
  // Plain http pictures go to the system opener: the image layer fetches https only, so the
  // viewer could only show its failure.
  return {LinkDecision::System, 0};
}

// Keywords match anywhere in the title, case-sensitively, so row order settles titles that fit
// several rows: "通知设置" fits both the "设置" and the "通知" row and gets "tune", because that row
// stands first. Moving or adding rows can change the icons of existing titles.
QString pageIcon(const QString& title) {
  for (const IconRow& row : iconRows())
    for (const QString& keyword : row.keywords)
      if (title.contains(keyword)) return QString::fromLatin1(row.icon);
  return QStringLiteral("menu_book");
}

// False for a destroyed item, which a QPointer gives as null, and for one taken out of its window.
// Since message() asks this itself, a coroutine can report after a wait without checking its view
// again.
bool mounted(const QQuickItem* context) { return context && context->window(); }

void message(QQuickItem* context, const QString& text) {
  if (!mounted(context)) return;
  // The text goes as a QVariant, the type of an untyped parameter in a QML function. Without a
  // host the message is dropped.
  if (QQuickItem* host = messageHostOf(context))
    QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, QVariant(text)));
}

// True comes only from the dialog's own answer: a view that is gone, a dialog that cannot be made
// and one destroyed unanswered all give false. The arguments are taken by value because the
// coroutine may outlive the caller's copies.
QCoro::Task<bool> confirm(QPointer<QQuickItem> context, QString title, QString body, QString action) {
  if (!mounted(context)) co_return false;
  QVariantMap properties;
  properties.insert(QStringLiteral("heading"), title);
  properties.insert(QStringLiteral("text"), body);
  properties.insert(QStringLiteral("actionText"), action);
  QPointer<QObject> dialog = makePopup(context, QStringLiteral("ConfirmDialog.qml"), properties);
  auto waiting = waitFinished(dialog);
  co_return co_await std::move(waiting);
}

QCoro::Task<bool> confirmPicture(QPointer<QQuickItem> context, QByteArray jpeg) {
  if (!mounted(context)) co_return false;
  const QVariantMap properties{{QStringLiteral("heading"), QStringLiteral("使用这张图片？")},
                               {QStringLiteral("text"), media::confirmationText(jpeg.size())},
                               {QStringLiteral("actionText"), QStringLiteral("确认添加")},
                               {QStringLiteral("image"), jpeg}};
  QPointer<QObject> dialog = makePopup(context, QStringLiteral("ConfirmDialog.qml"), properties);
  auto waiting = waitFinished(dialog);
  co_return co_await std::move(waiting);
}

// `file` is a name inside the app's QML folder. Its root needs an open() method and a
// finished(bool) signal; without the signal, the wait ends only when the popup is destroyed.
QCoro::Task<bool> popup(QPointer<QQuickItem> context, QString file, QVariantMap properties) {
  if (!mounted(context)) co_return false;
  QPointer<QObject> made = makePopup(context, file, properties);
  auto waiting = waitFinished(made);
  co_return co_await std::move(waiting);
}

// `task` is taken by value so that it stays in this frame while it runs: a coroutine lambda reads
// its captures from the function object, which must outlive it. A failure, whether in starting the
// task or during it, is recorded and shown in place of `success` and goes no further, so whoever
// awaits this cannot tell the two endings apart.
QCoro::Task<> action(QPointer<QQuickItem> context, std::function<QCoro::Task<>()> task, QString success) {
  try {
    auto running = task();
    co_await std::move(running);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    zone::record(error, QStringLiteral("action"));
    message(context, api::failureText(error));
    co_return;
  }
  if (!success.isEmpty()) message(context, success);
}

QCoro::Task<> copy(QPointer<QQuickItem> context, QString text, QString done) {
  // The clipboard is filled even when the view has gone; only the message needs a mounted one.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  message(context, done);
  co_return;
}

QCoro::Task<> openLink(QPointer<QQuickItem> context, QString address, bool external,
                       ArticleOpener openArticle) {
  const LinkDecision decision = decideLink(address, external);
  switch (decision.kind) {
    case LinkDecision::Article:
      // The caller's opener comes before the scope, so a view can take over how its articles open.
      if (openArticle) {
        openArticle(decision.articleId);
        co_return;
      }
      // A site article opens in the client, through the scope of the view that holds the link.
      if (DeskScope* scope = scopeOf(context.data())) {
        scope->open(
            DeskRoute(QStringLiteral("article"), QStringLiteral("作品详情"), {}, {}, decision.articleId, 1));
        co_return;
      }
      // No scope above the link (a window outside the shell): the browser shows the article.
      break;
    case LinkDecision::Refused:
      message(context, QStringLiteral("链接格式暂不支持"));
      co_return;
    case LinkDecision::Image: {
      auto viewing = showImage(context, address, QByteArray(), openArticle);
      co_await std::move(viewing);
    }
      co_return;
    case LinkDecision::System:
      break;
  }
  // Opening can fail by throwing or by answering false, and each has its own message. Articles
  // without a scope arrive here too, with their address unchanged.
  bool opened = false;
  try {
    opened = openerSlot() ? openerSlot()(address) : QDesktopServices::openUrl(QUrl(address));
  } catch (...) {
    message(context, QStringLiteral("打开失败，可复制链接"));
    co_return;
  }
  if (!opened) message(context, QStringLiteral("没有可打开此链接的程序，可复制链接"));
}

QCoro::Task<> showImage(QPointer<QQuickItem> context, QString url, QByteArray bytes,
                        ArticleOpener openArticle) {
  if (!mounted(context)) co_return;
  QVariantMap properties;
  properties.insert(QStringLiteral("url"), bytes.isEmpty() ? url : url);
  properties.insert(QStringLiteral("bytes"), bytes);
  QPointer<QObject> viewer = makePopup(context, QStringLiteral("ImageViewer.qml"), properties);
  if (!viewer) co_return;
  // A recognised code: an article closes the viewer first; any other link opens over it.
  ViewerLinks links;
  QObject::connect(viewer, SIGNAL(openText(QString)), &links, SLOT(open(QString)));
  // The link is detached, not awaited, because this coroutine is itself waiting for the viewer to
  // finish. The pointers are guarded copies: the viewer may be closing and the view may be gone by
  // the time a code is opened. `links` lives in this frame, so codes are followed only until the
  // viewer is done.
  links.handler = [viewer, context, openArticle](const QString& text) {
    if (api::articleId(text) >= 1 && viewer) QMetaObject::invokeMethod(viewer, "close");
    if (mounted(context)) zone::detach(openLink(context, text, false, openArticle));
  };
  auto waiting = waitFinished(viewer);
  co_await std::move(waiting);
}

}  // namespace shared

QString SharedActions::dateText(const QVariant& value) {
  return shared::dateText(ui_values::fromVariant(value));
}
QString SharedActions::pageIcon(const QString& title) { return shared::pageIcon(title); }
void SharedActions::message(QQuickItem* context, const QString& text) { shared::message(context, text); }
void SharedActions::copy(QQuickItem* context, const QString& text, const QString& done) {
  zone::detach(shared::copy(context, text, done.isEmpty() ? QStringLiteral("已复制") : done));
}

namespace {
// Anything but a function gives an empty opener, which openLink takes as leave to use the desk
// scope. The id passes through double, the number type of scripts, which is exact up to 2^53.
shared::ArticleOpener jsOpener(QJSValue openArticle) {
  if (!openArticle.isCallable()) return {};
  return [openArticle](qint64 id) mutable { openArticle.call({QJSValue(double(id))}); };
}
// The callback also gets false when no dialog could be shown, so a script need not handle that
// case apart.
QCoro::Task<> confirmThen(QPointer<QQuickItem> context, QString title, QString body, QString action,
                          QJSValue done) {
  auto asking = shared::confirm(context, title, body, action);
  const bool yes = co_await std::move(asking);
  if (done.isCallable()) done.call({QJSValue(yes)});
}
}  // namespace

void SharedActions::confirm(QQuickItem* context, const QString& title, const QString& body,
                            const QString& action, const QJSValue& done) {
  zone::detach(confirmThen(context, title, body, action.isEmpty() ? QStringLiteral("确认") : action, done));
}
void SharedActions::openLink(QQuickItem* context, const QString& address, bool external,
                             const QJSValue& openArticle) {
  zone::detach(shared::openLink(context, address, external, jsOpener(openArticle)));
}
void SharedActions::showImage(QQuickItem* context, const QString& url, const QByteArray& bytes,
                              const QJSValue& openArticle) {
  zone::detach(shared::showImage(context, url, bytes, jsOpener(openArticle)));
}
// Checks the form of the address only, not whether its path looks like a picture. Strict parsing
// refuses malformed text instead of repairing it, and an address with a user name before the host
// is turned down. Unlike the Image outcome of decideLink, plain http passes.
bool SharedActions::imageAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
         !url.host().isEmpty() && url.userInfo().isEmpty();
}
// Reads the count from the answer's envelope: {"meta": {"pagination": {"total_pages": 7}}} gives
// 7.
int SharedActions::pageCount(const QVariant& response) {
  const Json value = ui_values::fromVariant(response);
  return int(api::number(api::object(api::object(api::object(value)["meta"])["pagination"])["total_pages"]));
}
QString SharedActions::siteReferer() { return deployment::current().siteOrigin + QLatin1Char('/'); }
int SharedActions::pictureWidth() { return shared_pictures::decodeWidth; }
// Reads the field with the same api::text that dateText uses, so QML and C++ show a value alike.
QString SharedActions::textOf(const QVariant& record, const QString& key) {
  const Json value = ui_values::fromVariant(record);
  return api::text(api::object(value)[key.toStdString()]);
}
