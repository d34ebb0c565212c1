#pragma once
// The "本地缓存" dialog: the browse cache's size and entry count, its switch, and clearing it
// together with the in-memory copies that would show the cleared data again.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <optional>

#include "core/state/browse_cache.h"
#include "ui/page_feedback.h"

class AppState;
Q_MOC_INCLUDE("core/state/app_state.h")

namespace cache_settings {
// bytes / 1024 / 1024 with one decimal, then " MB".
QString megabytes(qint64 bytes);
}  // namespace cache_settings

class CacheSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(bool counted READ counted NOTIFY changed)
  Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(bool cacheEnabled READ cacheEnabled NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString notice READ notice NOTIFY changed)

 public:
  explicit CacheSettingsState(QObject* parent = nullptr);
  ~CacheSettingsState() override;

  AppState* appState() const;
  void setAppState(AppState* appState);
  QQuickItem* context() const { return feedbackTo.context; }
  void setContext(QQuickItem* item);
  shared::Feedback& feedback() { return feedbackTo; }

  bool counted() const { return stats.has_value(); }
  std::optional<BrowseCache::Size> size() const { return stats; }
  QString sizeText() const;
  QString countText() const;
  bool cacheEnabled() const;
  bool busy() const { return clearing; }
  QString notice() const { return lastNotice; }

  // Counts the cache once (the first call); a failed count leaves the placeholder texts.
  QCoro::Task<> count();
  // Waits for AppState::setCacheEnabled, then redraws.
  QCoro::Task<> setEnabled(bool on);
  // Confirms, then clears in order: the browse cache, the decoded images, the following feed, the
  // cached site profiles. A failing step skips the rest and shows its own notice.
  QCoro::Task<> clear();

  Q_INVOKABLE void start();
  Q_INVOKABLE void toggle(bool on);
  Q_INVOKABLE void clearNow();

  // The toolkit's decoded-image cache, which the cached image item will own.
  std::function<void()> clearDecodedImages;

 Q_SIGNALS:
  void changed();

 private:
  void notify() { Q_EMIT changed(); }
  BrowseCache& cache() const;

  QPointer<AppState> state;
  std::optional<BrowseCache::Size> stats;
  bool counting = false;
  bool clearing = false;
  QString lastNotice;
  shared::Feedback feedbackTo = shared::Feedback::at(nullptr, QStringLiteral("settings"));
};
