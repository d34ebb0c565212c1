#pragma once
// The banner over the shell: shows the notice engine's banner notice for 7 s (a newer one gets its
// own 7 s) and opens a clicked system notification once the next frame is out. NoticeOverlay.qml
// is its view.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/state/app_state.h"
#include "look/desk_scope.h"

class NoticeOverlayState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(DeskScope* scope MEMBER deskScope NOTIFY changed)
  Q_PROPERTY(double viewWidth MEMBER width NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString line READ line NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  Q_PROPERTY(double cardWidth READ cardWidth NOTIFY changed)

 public:
  static constexpr int showMs = 7000;
  explicit NoticeOverlayState(QObject* parent = nullptr);
  ~NoticeOverlayState() override;

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  bool shown() const;
  QString title() const;
  QString line() const;
  QString icon() const;
  // 420 when the overlay is at least 650 wide, else from 12 on the left to 12 on the right.
  double cardWidth() const { return width >= 650 ? 420 : std::max(0.0, width - 24); }

  Q_INVOKABLE void close();
  Q_INVOKABLE void openBanner();

 Q_SIGNALS:
  void changed();

 private:
  void engineChanged();

  QPointer<AppState> state;
  QPointer<DeskScope> deskScope;
  double width = 1280;
  QString seenKey;
  QTimer hideTimer;
  bool closing = false;
  QMetaObject::Connection subscription;
};
