#pragma once
// The feed of followed authors, made by the state on first use and cleared on every account or
// identity change. Its loading arrives with the browsing screens.
#include <QObject>

class FollowingFeedStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  int clears() const { return clearCount; }
  void clear() {
    ++clearCount;
    Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  int clearCount = 0;
};
