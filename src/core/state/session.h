#pragma once
// The signed-in account as the stores of other subsystems see it: who is signed in and by which
// sign-in (the account generation, advanced by every sign-in and sign-out), the client service's
// identity with its expiry, the site and service clients of the account, and the clock its
// per-account records are kept by. The application state is the process's one session; stores
// take this instead of the whole state, and tests may hand them a session of their own.
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

#include "base/json.h"

class QObject;
class ServiceApi;
class SiteApi;

class Session {
 public:
  // 0 when nobody is signed in.
  virtual qint64 uid() const = 0;
  virtual int generation() const = 0;
  virtual const std::optional<Json>& user() const = 0;
  virtual const std::optional<Json>& identity() const = 0;
  // The identity's bearer token; empty without one.
  virtual QString token() const = 0;
  // An identity is there and has not expired.
  virtual bool verified() const = 0;
  virtual QDateTime currentTime() const = 0;

  virtual SiteApi& site() = 0;
  virtual ServiceApi& service() = 0;

  // The service no longer takes the identity: it is dropped until the user confirms again.
  virtual void expireIdentity() = 0;
  // A fresher record of the signed-in user; another user's is ignored.
  virtual void replaceUser(Json record) = 0;
  // Brings the identity's profile in line with the site's (at most once a minute unless forced).
  virtual QCoro::Task<> syncProfile(bool force = false) = 0;
  // A call of the service's social interface with the identity; 409 "账号已切换" when the
  // account moved on meanwhile, and a refused identity is dropped.
  virtual QCoro::Task<Json> social(QString path, std::optional<Json> body = std::nullopt) = 0;

  // The object whose end ends the session: guards and steps watch it across suspensions.
  virtual const QObject* lifetime() const = 0;

 protected:
  ~Session() = default;
};
