#pragma once
// The consent step before the first use of follows: the service identity is made from the site
// session only after the user agrees. Shared by the follow button and the identity gate.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class AppState;
#include <QQuickItem>

namespace following {

// Asks a yes/no question (title, text, action label); true when the user agreed.
using Confirm = std::function<QCoro::Task<bool>(QString title, QString text, QString action)>;
// Shows a floating message.
using Message = std::function<void(QString text)>;

// The kit's dialog and message host over `context`.
Confirm confirmOver(QPointer<QQuickItem> context);
Message messageOver(QPointer<QQuickItem> context);

// True when the service identity is verified at the end. `mounted` tells whether the asking view
// is still shown. The identity's own failure reaches the caller.
QCoro::Task<bool> ensureSocialIdentity(QPointer<AppState> state, Confirm confirm,
                                       std::function<bool()> mounted);

}  // namespace following

// The identity gate's button for views: consent, then the identity; a failure is recorded and shown.
class SocialGateActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE static void verify(QQuickItem* context);
};
