#pragma once
// The page bar's state: the jump field's text and the error under the bar. A new page number puts
// that number in the field and clears the error; a new page count alone clears the error.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class BrowsePaginationState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int page READ page WRITE setPage NOTIFY changed)
  Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
  Q_PROPERTY(QString input READ input WRITE setInput NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(QString fieldDescription READ fieldDescription NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)

 public:
  using QObject::QObject;

  int page() const { return current; }
  void setPage(int page);
  int count() const { return pages; }
  void setCount(int count);
  QString input() const { return text; }
  // Any edit clears a shown error.
  void setInput(const QString& value);
  QString error() const { return message; }
  QString label() const;
  QString fieldDescription() const;
  bool shown() const { return pages > 1; }

  // Runs the jump: a valid other page is chosen (true: take the focus from the field), the current
  // page only clears the error, anything else shows "请输入 1–N 页".
  Q_INVOKABLE bool jump();

 Q_SIGNALS:
  void changed();
  void chosen(int page);

 private:
  int current = 1;
  int pages = 1;
  bool pageSet = false;
  QString text = QStringLiteral("1");
  QString message;
};
