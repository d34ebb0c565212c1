#pragma once
// Loads a QML view offscreen in its own engine and fails the running test on any QML warning or
// error: engine warnings, component errors, and warnings logged in the "qml"/"js" categories
// (console.warn, console.error) while the loader lives.
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <memory>

// A PNG of a diagonal gradient, for pictures the fake servers hand out.
QByteArray gradientPng(int width, int height, QColor from, QColor to);

// The QML files an engine loads, by name, as often as it loads them (its loader thread asks too).
// Install it with QQmlEngine::addUrlInterceptor; it must outlive the engine.
class LoadedFiles : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& url, DataType type) override;
  qsizetype count(const char* name) const;

 private:
  mutable QMutex mutex;
  QStringList names;
};

class UiSmoke {
 public:
  // Record only collects the warnings (for tests of the harness itself).
  enum class OnWarning { Fail, Record };
  explicit UiSmoke(OnWarning onWarning = OnWarning::Fail, QSize size = QSize(1280, 820));
  ~UiSmoke();
  UiSmoke(const UiSmoke&) = delete;
  UiSmoke& operator=(const UiSmoke&) = delete;

  QQmlEngine& engine() { return *qml; }
  // Named objects visible to the view; set them before loading.
  void setContextObject(const QString& name, QObject* object);

  // Creates the view (a Window root, or an Item root put in a window of the given size), shows it
  // and waits for its first frame. True when it loaded and nothing was warned.
  bool load(const QUrl& url, const QVariantMap& initialProperties = {});
  bool loadInline(const QByteArray& qml, const QVariantMap& initialProperties = {});

  QObject* root() const { return object; }
  QQuickWindow* window() const { return view; }
  QStringList warnings() const;
  // Lets pending events run (timers due now, the next frame) and reports whether all is quiet.
  bool settle();

  // Saves the window to $LYRANO_SCREENSHOT_DIR/<name>.png when that variable is set: for people
  // looking at the views, never compared. Audits the texts on screen first (textFaults), each
  // fault failing the test as a warning would.
  void screenshot(const QString& name);

  // Texts of the window that break the rules every text keeps: one whose format Qt guesses (a
  // site nickname that looks like markup would be drawn as rich text, its pictures fetched), and
  // one of several lines not spaced round(factor × size) apart (a proportional line height, lines
  // a pixel or two apart, the face's own spacing).
  QStringList textFaults() const;
  // The same once the texts had time to settle.
  QStringList steadyTextFaults() const;

 private:
  bool create(class QQmlComponent& component, const QVariantMap& initialProperties);
  void record(const QString& text, bool fromMainThread);
  static void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

  OnWarning onWarning;
  QSize size;
  std::unique_ptr<QQmlEngine> qml;
  QQmlContext* context = nullptr;
  QPointer<QObject> object;
  QPointer<QQuickWindow> view;
  bool ownsWindow = false;
  mutable QMutex mutex;
  QStringList seen;
  qsizetype reported = 0;  // warnings already turned into a test failure
  QtMessageHandler previous = nullptr;
};
