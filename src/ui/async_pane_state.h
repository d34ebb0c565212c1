#pragma once
// The loading pane's state: a cached copy first (memory at once, else disk while the loader runs),
// the loader's answer replacing it and stored for next time, the copy kept and marked offline
// when the network fails, and every result dropped once the pane, its load or the account moved on.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "base/json.h"

class AppState;
Q_MOC_INCLUDE("core/state/app_state.h")

namespace async_pane {

// Where a pane keeps its last answer (the browse cache in the app; a fake in tests).
class Cache {
 public:
  virtual ~Cache() = default;
  virtual int generation() = 0;
  virtual std::shared_ptr<const Json> peek(const QString& key) = 0;  // memory copy, any age
  virtual QCoro::Task<std::shared_ptr<const Json>> disk(QString key) = 0;
  virtual void put(const QString& key, const Json& value, int generation) = 0;  // not waited for
};

// The account the pane loads for (the application state in the app).
class Account {
 public:
  virtual ~Account() = default;
  virtual qint64 uid() = 0;
  virtual int generation() = 0;
  virtual void refreshBrowsing() = 0;
};

Cache& browseCache();                                  // the shared browse cache
QString paneKey(qint64 uid, const QString& cacheKey);  // empty when there is none
// Network and file failures, time-outs and ApiFailure of 500 or more.
bool offlineLike(const std::exception_ptr& error);
QString failureText(const std::exception_ptr& error);

using Loader = std::function<QCoro::Task<Json>()>;

}  // namespace async_pane

class Completion;

// Receives the settlement of a script loader's promise.
class JsSettle : public QObject {
  Q_OBJECT
 public:
  JsSettle(std::shared_ptr<Completion> done, std::shared_ptr<Json> result);
  Q_INVOKABLE void resolve(const QJSValue& value);
  Q_INVOKABLE void reject(int code, const QString& message);

 private:
  std::shared_ptr<Completion> done;
  std::shared_ptr<Json> result;
};

class AsyncPaneState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant reloadKey READ reloadKey WRITE setReloadKey NOTIFY fieldsChanged)
  Q_PROPERTY(QString cacheKey READ cacheKey WRITE setCacheKey NOTIFY fieldsChanged)
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY fieldsChanged)
  // A function without arguments returning a promise (or anything with then()) of one object.
  Q_PROPERTY(QJSValue loader READ jsLoader WRITE setJsLoader NOTIFY fieldsChanged)
  Q_PROPERTY(QVariant data READ dataVariant NOTIFY changed)
  Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool cached READ cached NOTIFY changed)
  Q_PROPERTY(bool offline READ offline NOTIFY changed)
  Q_PROPERTY(QString stripText READ stripText NOTIFY changed)
  // True once the pane began its first load (its keys are set by then).
  Q_PROPERTY(bool started READ started NOTIFY changed)

 public:
  explicit AsyncPaneState(QObject* parent = nullptr);
  ~AsyncPaneState() override;

  // Tests and C++ pages: the cache, the account (none: no state above the pane), the loader and
  // what records a failed load.
  void setCache(async_pane::Cache* cache) { store = cache; }
  void setAccount(async_pane::Account* account);
  void setLoader(async_pane::Loader loader) { load = std::move(loader); }
  void setRecorder(std::function<void(std::exception_ptr)> recorder) { record = std::move(recorder); }

  QVariant reloadKey() const { return key; }
  void setReloadKey(const QVariant& value);
  QString cacheKey() const { return cacheName; }
  void setCacheKey(const QString& value);
  AppState* appState() const;
  void setAppState(AppState* state);
  QJSValue jsLoader() const { return scriptLoader; }
  void setJsLoader(const QJSValue& loader);

  const std::optional<Json>& data() const { return shown; }
  QVariant dataVariant() const;
  bool hasData() const { return shown.has_value(); }
  bool hasError() const { return bool(failure); }
  std::exception_ptr error() const { return failure; }
  QString errorText() const;
  bool loading() const { return busy; }
  bool started() const { return begun; }
  int request() const { return counter; }
  bool cached() const;
  bool offline() const;
  QString stripText() const;

  // Starts loading once the fields are set (QML calls it when the view is complete).
  Q_INVOKABLE void start();
  Q_INVOKABLE void reload();
  void begin(bool retain = false);
  // Re-reads the account after a notification of the state above.
  void accountChanged();

 Q_SIGNALS:
  void changed();
  void fieldsChanged();

 private:
  QCoro::Task<> read(int number, QString key, int cacheGeneration);
  QCoro::Task<> readDisk(int number, QString key, int cacheGeneration);
  bool valid(int number) const;
  QCoro::Task<Json> runLoader(bool revalidate);

  async_pane::Cache* store = nullptr;
  async_pane::Account* account = nullptr;
  std::unique_ptr<async_pane::Account> ownedAccount;
  QPointer<AppState> appStatePtr;
  async_pane::Loader load;
  QJSValue scriptLoader;
  std::function<void(std::exception_ptr)> record;

  QVariant key;
  QString cacheName;
  bool complete = false;
  std::optional<Json> shown;
  std::exception_ptr failure;
  bool busy = true;
  bool begun = false;
  int counter = 0;
  qint64 capturedUid = 0;
  int capturedGeneration = 0;
  qint64 stateUid = 0;  // the user id of the account last taken
};
