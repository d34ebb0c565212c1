#pragma once
// The personal quick feed, made by the state on first use and cleared at login and logout. Its
// batches arrive with the browsing screens.
#include <QObject>

class QuickFeedStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  int clears() const { return clearCount; }
  void clear(bool notify = true) {
    ++clearCount;
    if (notify) Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  int clearCount = 0;
};
