#pragma once
// The page's AI settings dialog ("动态模板 · AI 设置"): the built-in service or the user's own
// endpoint, written to the vault record the assistant shares. TemplateAiSettingsDialog.qml is its
// view.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include "base/json.h"

class TemplatesPage;

class TemplateAiSettingsForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings step")
  Q_PROPERTY(bool custom MEMBER customFlag NOTIFY changed)
  Q_PROPERTY(QString address MEMBER addressText NOTIFY changed)
  Q_PROPERTY(QString model MEMBER modelText NOTIFY changed)
  Q_PROPERTY(QString key MEMBER keyText NOTIFY changed)

 public:
  explicit TemplateAiSettingsForm(const Json& settings, QObject* parent = nullptr);
  // With the own endpoint: a usable address, a model and a key; false with the message.
  Q_INVOKABLE bool accept();
  Q_INVOKABLE QString failure() const { return failureText; }
  // {"custom", "address", "model", "key"}, the texts trimmed (also while the switch is off).
  QString record() const;

 Q_SIGNALS:
  void changed();

 private:
  bool customFlag = false;
  QString addressText;
  QString modelText;
  QString keyText;
  QString failureText;
};

namespace templates_page {
// The header's "AI 设置": reads the settings, shows the dialog, writes what it accepted.
QCoro::Task<> settings(QPointer<TemplatesPage> page);
}  // namespace templates_page
