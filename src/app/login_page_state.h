#pragma once
// The sign-in form: its fields, the busy guard and the error line. LoginPage.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>

#include "core/state/app_state.h"
#include "look/desk_scope.h"

class LoginPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
  Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  // The line under the fields: the page's own error, else the start-up error.
  Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
  Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
  Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
  Q_PROPERTY(QString note READ note CONSTANT)
  // The deployment's own line under the form (the demo's names its accounts), or empty.
  Q_PROPERTY(QString deploymentNote READ deploymentNote CONSTANT)
  // "前往官网" opens it through the shared link opener, so a missing browser is reported.
  Q_PROPERTY(QString siteLoginUrl READ siteLoginUrl CONSTANT)
  // The scope of the network page opened from here: this page's state, and an open that does
  // nothing (there is no shell to navigate in).
  Q_PROPERTY(DeskScope* networkScope READ networkScope NOTIFY appStateChanged)

 public:
  explicit LoginPageState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QString account() const { return accountText; }
  void setAccount(const QString& value);
  QString password() const { return passwordText; }
  void setPassword(const QString& value);
  bool remember() const { return rememberOn; }
  void setRemember(bool value);
  bool obscure() const { return obscureOn; }
  void setObscure(bool value);
  bool busy() const { return isBusy; }
  QString error() const { return errorText; }
  QString errorLine() const;
  QString submitLabel() const;
  QString cancelLabel() const { return QStringLiteral("取消"); }
  QString note() const;
  QString deploymentNote() const;
  QString siteLoginUrl() const;
  DeskScope* networkScope() const { return scope; }

  // Runs the sign-in; returns when it has ended (the page may be gone by then).
  QCoro::Task<> signIn();
  Q_INVOKABLE void submit();
  // Gives up the sign-in being waited for: the form is free again at once, and the attempt, if
  // the site still answers, signs nobody in.
  Q_INVOKABLE void cancel();

 Q_SIGNALS:
  void appStateChanged();
  void changed();

 private:
  QPointer<AppState> state;
  QString accountText;
  QString passwordText;
  bool rememberOn = false;
  bool obscureOn = true;
  bool isBusy = false;
  int attempt = 0;  // the sign-in the form waits for; a cancelled one is no longer it
  QString errorText;
  DeskScope* scope = nullptr;
};
