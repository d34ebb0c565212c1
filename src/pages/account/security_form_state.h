#pragma once
// The security form: changes the password and the bound e-mail address; both end with a logout,
// so that the user signs in again. SecurityForm.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "core/state/app_state.h"
#include "ui/page_feedback.h"

namespace security_form {
inline constexpr int minimumPassword = 6;
// The password change may be sent: a current password, and a new one of at least six characters
// equal to its confirmation.
bool passwordReady(const QString& current, const QString& next, const QString& confirmation);
// The e-mail change may be sent: an address with "@" and a current password.
bool emailReady(const QString& email, const QString& password);
}  // namespace security_form

class SecurityFormState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY appStateChanged)
  Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY changed)
  Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
  Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY changed)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString emailPassword READ emailPassword WRITE setEmailPassword NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

 public:
  explicit SecurityFormState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  QString currentPassword() const { return current; }
  void setCurrentPassword(const QString& value) { set(current, value); }
  QString newPassword() const { return next; }
  void setNewPassword(const QString& value) { set(next, value); }
  QString confirmPassword() const { return confirmation; }
  void setConfirmPassword(const QString& value) { set(confirmation, value); }
  QString email() const { return address; }
  void setEmail(const QString& value) { set(address, value); }
  QString emailPassword() const { return addressPassword; }
  void setEmailPassword(const QString& value) { set(addressPassword, value); }
  bool busy() const { return working; }

  shared::Feedback& feedback() { return feedbackTo; }

  QCoro::Task<> changePassword();
  QCoro::Task<> changeEmail();
  Q_INVOKABLE void submitPassword();
  Q_INVOKABLE void submitEmail();

 Q_SIGNALS:
  void appStateChanged();
  void changed();

 private:
  void set(QString& field, const QString& value);
  void setBusy(bool on);

  QPointer<AppState> state;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("account"));
  QString current;
  QString next;
  QString confirmation;
  QString address;
  QString addressPassword;
  bool working = false;
};
