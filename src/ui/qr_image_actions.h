#pragma once
// The state behind a picture's QR actions: one recognition at a time, the picture's bytes (given,
// or fetched from its address) decoded on a worker, the outcome reported to the view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <optional>

class QrImageActionsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  // The view the messages are shown for; recognition results are dropped once it is gone.
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

 public:
  using Fetch = std::function<QCoro::Task<QByteArray>(QString address)>;
  using Decode = std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes)>;

  explicit QrImageActionsState(QObject* parent = nullptr);

  bool busy() const { return running; }
  QQuickItem* view() const { return item; }
  void setView(QQuickItem* value);
  // Tests replace the fetch and the decoder.
  void setSteps(Fetch fetch, Decode decode);

  Q_INVOKABLE void recognize(const QString& src, const QByteArray& bytes);
  QCoro::Task<> run(QString src, QByteArray bytes);
  // The dialog of the result closed: the recognition is over (busy until then).
  Q_INVOKABLE void resultClosed();
  Q_INVOKABLE static bool openable(const QString& text);

 Q_SIGNALS:
  void busyChanged();
  void viewChanged();
  void found(const QString& text, bool openable);

 private:
  void setBusy(bool value);
  QPointer<QQuickItem> item;
  bool running = false;
  Fetch fetch;
  Decode decode;
};
