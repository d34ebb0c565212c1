#pragma once
// The signed-in user's own page ("个人中心"): the user card with its three metrics (the follow
// counts read from the service whenever the account key moves), the shortcut grids, the services
// list, "刷新资料" and the logout. AccountOverview.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>

#include "base/json.h"
#include "core/state/app_state.h"
#include "ui/page_feedback.h"

namespace account_overview {
inline constexpr double wideWidth = 820;
// user id, account generation, social generation and the identity's verified flag.
QString accountKey(qint64 uid, int generation, int socialGeneration, bool verified);
// The tiles of a grid: {label, icon, kind}; "personal" or "creation".
QVariantList shortcuts(const QString& grid);
// The services list: {label, icon, kind} (kind "diagnostics" opens the dialog).
QVariantList services();
}  // namespace account_overview

class AccountOverviewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY changed)
  Q_PROPERTY(bool wide READ wide NOTIFY changed)
  Q_PROPERTY(QVariantMap user READ user NOTIFY changed)
  Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
  Q_PROPERTY(QString uidText READ uidText NOTIFY changed)
  Q_PROPERTY(QString levelText READ levelText NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QVariantList metrics READ metrics NOTIFY changed)
  Q_PROPERTY(QVariantList personalShortcuts READ personalShortcuts CONSTANT)
  Q_PROPERTY(QVariantList creationShortcuts READ creationShortcuts CONSTANT)
  Q_PROPERTY(QVariantList services READ services CONSTANT)

 public:
  explicit AccountOverviewState(QObject* parent = nullptr);
  ~AccountOverviewState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  double viewWidth() const { return width; }
  void setViewWidth(double value);
  bool wide() const { return width >= account_overview::wideWidth; }
  QVariantMap user() const;
  QString nickname() const;
  QString uidText() const;
  QString levelText() const;
  QString description() const;
  // Three cells {label, value, kind, status}: 投稿, 关注, 粉丝.
  QVariantList metrics() const;
  QVariantList personalShortcuts() const { return account_overview::shortcuts(QStringLiteral("personal")); }
  QVariantList creationShortcuts() const { return account_overview::shortcuts(QStringLiteral("creation")); }
  QVariantList services() const { return account_overview::services(); }
  const Json& followStatus() const { return follow; }
  int requests() const { return counter; }

  shared::Feedback& feedback() { return feedbackTo; }

  QCoro::Task<> refreshProfile();
  QCoro::Task<> signOut();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void logout();
  Q_INVOKABLE void copyUid();
  // Opens the route of that kind, titled `title`, with `status` and, for "author", the user's id.
  Q_INVOKABLE void open(const QString& kind, const QString& title, const QString& status = {});

 Q_SIGNALS:
  void appStateChanged();
  void changed();

 private:
  void stateChanged();
  QCoro::Task<> loadFollowStatus(int request);

  QPointer<AppState> state;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("account"));
  double width = 1280;
  QString lastKey;
  Json follow = Json::object();
  int counter = 0;
};
