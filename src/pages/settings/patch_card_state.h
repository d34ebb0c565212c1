#pragma once
// The patch card: the code-push updater's status and patch, the revision of the signed client
// configuration, and one button that checks both.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class PatchUpdates;
Q_MOC_INCLUDE("core/updates/patch_updates.h")

class PatchCardState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PatchUpdates* patches READ patches WRITE setPatches NOTIFY changed)
  // The client configuration store's revision (0: none accepted) and whether it is refreshing.
  Q_PROPERTY(int configRevision READ configRevision WRITE setConfigRevision NOTIFY changed)
  Q_PROPERTY(bool configRefreshing READ configRefreshing WRITE setConfigRefreshing NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY changed)

 public:
  // The update track the card names; its own text, not the deployment's.
  static inline const QString track = QStringLiteral("template-20261101");

  explicit PatchCardState(QObject* parent = nullptr);
  ~PatchCardState() override;

  PatchUpdates* patches() const;
  void setPatches(PatchUpdates* patches);
  int configRevision() const { return revision; }
  void setConfigRevision(int revision);
  bool configRefreshing() const { return refreshing; }
  void setConfigRefreshing(bool refreshing);

  QString status() const;
  QString detail() const;
  bool checkEnabled() const;

  // A forced patch check and a forced configuration refresh at the same time; waits for both.
  QCoro::Task<> check();
  Q_INVOKABLE void checkNow();

  // The client configuration store's refresh(force); nothing until that store is wired in.
  std::function<QCoro::Task<>(bool force)> refreshConfig;

 Q_SIGNALS:
  void changed();

 private:
  QPointer<PatchUpdates> patchUpdates;
  int revision = 0;
  bool refreshing = false;
};
