#pragma once
// The 记忆 tab: searches the account's memories of templates and submitted works, opens what a
// memory belongs to and deletes single memories. MemoryTab.qml is its view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "base/json.h"
#include "pages/templates/templates_page.h"

#include "ui/record_list_model.h"

class MemoryTabState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(TemplatesPage* page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(QString query MEMBER queryText NOTIFY changed)
  Q_PROPERTY(RecordListModel* results READ results CONSTANT)

 public:
  explicit MemoryTabState(QObject* parent = nullptr);

  TemplatesPage* page() const { return host; }
  void setPage(TemplatesPage* value);
  RecordListModel* results() const { return rows; }

  // Runs the search with `text` (the query's text when called without one).
  Q_INVOKABLE void search();
  Q_INVOKABLE void submit(const QString& text);
  Q_INVOKABLE void open(const QString& memoryId);
  Q_INVOKABLE void remove(const QString& memoryId);

  QCoro::Task<> deleteMemory(QString memoryId);

 Q_SIGNALS:
  void pageChanged();
  void changed();

 private:
  void run(const QString& text);
  void openMemory(const QString& memoryId);

  QPointer<TemplatesPage> host;
  QString queryText;
  RecordListModel* rows;
};
