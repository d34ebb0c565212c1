/*
 * Maps a kind name to the dialog to open and the option map its state receives. Several kinds
 * share one dialog and differ only in that option. Rainbow and blacked-out text skip the dialog:
 * they capture the selection and write the markup here. The empty map covers handled, refused and
 * unknown kinds alike, so a caller can't tell them apart by the result.
 */
#include "pages/authoring/dialogs/editor_dialogs_state.h"

#include "core/editor/editor_extra_rules.h"

namespace {

QVariantMap dialog(const QString& name, const QVariantMap& option = {}) {
  return QVariantMap{{QStringLiteral("dialog"), name}, {QStringLiteral("option"), option}};
}

}  // namespace

QVariantMap EditorDialogsState::plan(const QString& kind, const QVariantMap& option) {
  if (!editor()) return {};
  // "link" and "embed" open the same dialog; the `image` flag tells it which of the two is meant.
  if (kind == u"link") return dialog(QStringLiteral("link"), {{QStringLiteral("image"), false}});
  if (kind == u"embed") return dialog(QStringLiteral("link"), {{QStringLiteral("image"), true}});
  if (kind == u"code") return dialog(QStringLiteral("code"));
  if (kind == u"downloadCard") return dialog(QStringLiteral("downloadCard"), option);
  if (kind == u"externalLink") return dialog(QStringLiteral("externalLink"), option);
  if (kind == u"table") return dialog(QStringLiteral("table"), option);
  if (kind == u"collapse") return dialog(QStringLiteral("collapse"));
  if (kind == u"symbol" || kind == u"emoji" || kind == u"special") {
    // The emoji set is chosen by the kind itself or by the option, so "symbol" with set "emoji"
    // opens the emoji grid, while "symbol" with no set opens the special characters.
    const bool emoji = kind == u"emoji" || option.value(QStringLiteral("set")).toString() == u"emoji";
    return dialog(QStringLiteral("symbol"), {{QStringLiteral("set"), emoji ? "emoji" : "special"}});
  }
  if (kind == u"font" || kind == u"fontFamily")
    return dialog(QStringLiteral("choice"), {{QStringLiteral("list"), "font"}});
  if (kind == u"lineHeight")
    return dialog(QStringLiteral("choice"), {{QStringLiteral("list"), "lineHeight"}});
  if (kind == u"randomName" || kind == u"randomFileName") return dialog(QStringLiteral("randomName"));
  if (kind == u"imageEdit") return dialog(QStringLiteral("image"), option);
  if (kind == u"poll") return dialog(QStringLiteral("reference"), {{QStringLiteral("lottery"), false}});
  if (kind == u"lottery") {
    const AppState* app = editor()->appState();
    // A missing app state or user is refused like a user without the right; the checks run in this
    // order so that no null is dereferenced.
    if (!app || !app->user() || !editor_extra_rules::extraLotteryAllowed(*app->user())) {
      message(QStringLiteral("抽奖插入仅对官网管理员和编辑开放"));
      return {};
    }
    return dialog(QStringLiteral("reference"), {{QStringLiteral("lottery"), true}});
  }
  if (kind == u"rainbow" || kind == u"blackbar") {
    // No dialog's open() has captured for this object, so it must happen here; otherwise the
    // selection below would come from an older or empty capture.
    capture();
    QString selection = selectedSource();
    // With nothing selected, the placeholder gives the markup some text to wrap.
    if (selection.isEmpty()) selection = QStringLiteral("文字");
    const QString className =
        kind == u"rainbow" ? QStringLiteral("text-rainbow") : QStringLiteral("text-forbidden");
    insertResult(editor_extra_rules::extraInline(className, selection), true);
  }
  return {};
}
