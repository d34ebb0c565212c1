#pragma once
// One private conversation while its page is in front: the peer check, the newest page, older
// pages and refreshes after the service's cursor (at most ten pages a refresh), read marks up to
// the newest message to the user, and sending. A send keeps its body, with its "client_id", until
// the service confirms it, and a retry sends that identical body. Every step captures the user id
// and drops its result once the page went to the background or another account signed in.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "base/json.h"

class Session;

class PrivateThread : public QObject {
  Q_OBJECT

 public:
  static constexpr int keep = 300;
  static constexpr int maxTextPoints = 500;
  static constexpr int maxRefreshRequests = 10;

  // `inFront` tells whether the application (and so the page) is in front.
  PrivateThread(Session& session, qint64 peer, std::function<bool()> inFront, QObject* parent = nullptr);

  // Floating messages (the over-long text).
  void setMessage(std::function<void(QString)> show) { message = std::move(show); }

  qint64 peerId() const { return peer; }
  const std::map<qint64, Json>& messages() const { return kept; }
  const Json& peerRecord() const { return peerProfile; }
  bool loading() const { return isLoading; }
  bool sending() const { return isSending; }
  bool available() const { return isAvailable; }
  bool firstLoad() const { return isFirstLoad; }
  bool hasOlder() const { return older_; }
  const QString& error() const { return errorText; }
  qint64 cursor() const { return serviceCursor; }
  qint64 lastRead() const { return readMark; }

  // The composer: its text, the attached picture and the body that did not get through.
  QString composer;
  std::optional<Json> attachedImage;
  std::optional<Json> pending;

  // `first` checks the peer and loads the newest page; `older` loads below the lowest kept id;
  // neither refreshes after the cursor.
  QCoro::Task<> load(bool first = false, bool older = false);
  // Sends the composer's message, or repeats the pending body.
  QCoro::Task<> send(bool composing = false);

 Q_SIGNALS:
  void changed();
  // A load ended and was shown; `older` says it was a page of older messages.
  void loaded(bool older);
  // The composer's text was emptied by a confirmed send.
  void composerCleared();
  // The service confirmed a send; the message is in the thread.
  void sent();

 private:
  bool valid(qint64 owner) const;
  void store(const Json& message);
  void trim();

  Session& state;
  qint64 peer;
  std::function<bool()> inFront;
  std::function<void(QString)> message;
  std::map<qint64, Json> kept;
  Json peerProfile = Json::object();
  bool isLoading = false;
  bool isSending = false;
  bool isAvailable = false;
  bool isFirstLoad = true;
  bool older_ = false;
  QString errorText;
  qint64 serviceCursor = 0;
  qint64 readMark = 0;
};
