#pragma once
// The account a step started for. A step captures it before its first suspension and asks it after
// each one: a result that arrives after a sign-out, a sign-in of someone else or the end of the
// session is dropped (holds() is false) or fails with 409 "账号已切换" (require()).
#include <QObject>
#include <QPointer>
#include <QtGlobal>

class Session;

class AccountGuard {
 public:
  explicit AccountGuard(const Session* session);

  qint64 uid() const { return owner; }
  // The session lives, with the same user and the same account generation as at the capture.
  bool holds() const;
  // Throws ApiFailure(409, "账号已切换") unless holds().
  void require() const;

 private:
  const Session* session = nullptr;
  QPointer<const QObject> alive;
  qint64 owner = 0;
  int generation = 0;
};
