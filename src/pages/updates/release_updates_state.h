#pragma once
// The view context of release updates: the start-up offer, the confirmation and the progress
// dialog of ReleaseUpdates.qml, and the floating messages, over the update flow of core/updates.
// The shell calls offerStartupUpdate after its first frame; the settings page calls checkNow.
#include <qqmlintegration.h>
#include <QPointer>
#include <QString>
#include <memory>

#include "core/updates/release_updates.h"
#include "download_update_state.h"

class Completion;
Q_MOC_INCLUDE("core/state/app_state.h")

class ReleaseUpdatesState : public updates::UpdateView {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* state READ appState WRITE setAppState NOTIFY stateChanged)
  Q_PROPERTY(bool offerOpen READ offerOpen NOTIFY changed)
  Q_PROPERTY(QString offerTitle READ offerTitle NOTIFY changed)
  Q_PROPERTY(QString offerNotes READ offerNotes NOTIFY changed)
  Q_PROPERTY(bool confirmOpen READ confirmOpen NOTIFY changed)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
  Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
  Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
  Q_PROPERTY(DownloadUpdateState* download READ download NOTIFY changed)

 public:
  explicit ReleaseUpdatesState(QObject* parent = nullptr);
  ~ReleaseUpdatesState() override;

  void setAppState(AppState* state);
  AppState* appState() const override;

  bool offerOpen() const { return offer.open; }
  QString offerTitle() const { return offer.title; }
  QString offerNotes() const { return offer.text; }
  bool confirmOpen() const { return confirmation.open; }
  QString confirmTitle() const { return confirmation.title; }
  QString confirmMessage() const { return confirmation.text; }
  QString confirmLabel() const { return confirmation.label; }
  DownloadUpdateState* download() const { return progress; }

  // The start-up offer; its failures are dropped, as the shell ignores them.
  Q_INVOKABLE void offerStartupUpdate();
  // The manual check; a failure shows its message.
  Q_INVOKABLE void checkNow();
  Q_INVOKABLE void answerOffer(bool yes);
  Q_INVOKABLE void answerConfirm(bool yes);

  void showMessage(const QString& text) override;
  QCoro::Task<bool> offerRelease(QString title, QString notes) override;
  QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel) override;
  QCoro::Task<std::optional<QString>> downloadRelease(Json release, QString directory) override;

  // Tests shorten the download's time-outs.
  updates::DownloadTimeouts downloadTimeouts;

 Q_SIGNALS:
  void changed();
  void stateChanged();
  void message(const QString& text);

 private:
  struct Question {
    bool open = false;
    QString title;
    QString text;
    QString label;
    bool answer = false;
    std::shared_ptr<Completion> done;
  };
  QCoro::Task<bool> ask(Question& question);
  void answer(Question& question, bool yes);

  QPointer<AppState> application;
  Question offer;
  Question confirmation;
  DownloadUpdateState* progress = nullptr;
};
