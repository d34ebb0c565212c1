#pragma once
// The settings hub and the two sections it shows itself: the entries that open further pages and
// dialogs, the footnote naming the site's host, the appearance settings (dark theme, category
// layout, reading font size) and the updates section. SettingsPage.qml is its view; the profile
// and security sections have controllers of their own.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include "core/state/app_state.h"
Q_MOC_INCLUDE("core/updates/patch_updates.h")

namespace settings_hub {
struct Entry {
  QString title;
  QString subtitle;
  QString icon;
  QString route;   // the route kind it opens, or empty
  QString dialog;  // "cache", "habits" or "diagnostics" when it opens a dialog
};
const QList<Entry>& entries();
// The two lines under the entries, with the host of the configured site origin.
QString footnote(const QString& siteOrigin);
// "正文字号  N px" for a font size.
QString fontSizeLine(double size);
// The version note of the updates section, first line: the toolkit and the platform.
QString buildLine();
QString installLine();
QString updatesSubtitle();
}  // namespace settings_hub

class SettingsPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(QVariantList entries READ entryList CONSTANT)
  Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(bool categoryTabs READ categoryTabs NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
  Q_PROPERTY(QString fontSizeLine READ fontSizeLine NOTIFY changed)
  Q_PROPERTY(QString versionText READ versionText CONSTANT)
  Q_PROPERTY(QString buildLine READ buildLine CONSTANT)
  Q_PROPERTY(QString installLine READ installLine CONSTANT)
  Q_PROPERTY(QString updatesSubtitle READ updatesSubtitle CONSTANT)
  Q_PROPERTY(PatchUpdates* patches READ patches NOTIFY appStateChanged)
  Q_PROPERTY(int configRevision READ configRevision NOTIFY changed)

 public:
  explicit SettingsPageState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return contextItem; }
  void setContext(QQuickItem* item);
  QVariantList entryList() const;
  QString footnote() const;
  bool dark() const { return state && state->dark(); }
  bool categoryTabs() const { return state && state->categoryTopNavigation(); }
  double fontSize() const { return state ? state->fontSize() : AppState::defaultFontSize; }
  QString fontSizeLine() const { return settings_hub::fontSizeLine(fontSize()); }
  QString versionText() const;
  QString buildLine() const { return settings_hub::buildLine(); }
  QString installLine() const { return settings_hub::installLine(); }
  QString updatesSubtitle() const { return settings_hub::updatesSubtitle(); }
  PatchUpdates* patches() const;
  int configRevision() const;

  Q_INVOKABLE void setDark(bool on);
  Q_INVOKABLE void setCategoryTabs(bool tabs);
  Q_INVOKABLE void setFontSize(double size);
  // A tap on entry `index`: opens its route, or asks the view for its dialog.
  Q_INVOKABLE void activate(int index);

 Q_SIGNALS:
  void appStateChanged();
  void changed();
  void dialogRequested(const QString& name);

 private:
  QPointer<AppState> state;
  QPointer<QQuickItem> contextItem;
};
