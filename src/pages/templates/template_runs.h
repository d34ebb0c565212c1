#pragma once
// Learning a template from an example page (or pasted text) and the AI refinement of a template;
// both end in the template editor, whose save adds the version.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "base/json.h"
#include "core/templates/dynamic_template.h"

class TemplatesPage;

// The learning dialog's two fields.
class LearnTemplateForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by learn")
  Q_PROPERTY(QString link MEMBER linkText NOTIFY changed)
  Q_PROPERTY(QString text MEMBER pastedText NOTIFY changed)
 public:
  using QObject::QObject;
  // False (the dialog stays) while both fields are blank.
  Q_INVOKABLE bool accept() const;
  QString link() const { return linkText.trimmed(); }
  QString text() const { return pastedText.trimmed(); }
  void set(const QString& link, const QString& text) {
    linkText = link;
    pastedText = text;
  }
 Q_SIGNALS:
  void changed();

 private:
  QString linkText;
  QString pastedText;
};

namespace templates_page {

// The source record of pasted text: one paragraph block per line, empty lines included.
Json pastedSource(const QString& link, const QString& text);

QCoro::Task<> learn(QPointer<TemplatesPage> page);
QCoro::Task<> refineTemplate(QPointer<TemplatesPage> page, DynamicTemplate from);
// The AI's proposal for a new version of `from` (its id kept); nothing is saved.
QCoro::Task<DynamicTemplate> runTemplateRefine(QPointer<TemplatesPage> page, DynamicTemplate from);

}  // namespace templates_page
