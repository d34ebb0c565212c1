#pragma once
// The template editor dialog: a working copy of a template's map and the controls over it (name,
// kind, title format, required fields, proof rule, section order, aliases, notes). Saving builds
// a DynamicTemplate, whose validation message keeps the dialog open. TemplateEditorDialog.qml is
// its view; editTemplate opens it and stores what it returns as the template's next version.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "base/json.h"
#include "core/templates/dynamic_template.h"

class TemplatesPage;

class TemplateEditorState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by editTemplate")
  Q_PROPERTY(QString heading READ heading CONSTANT)
  Q_PROPERTY(QString name MEMBER nameText NOTIFY changed)
  Q_PROPERTY(QString titleFormat MEMBER titleText NOTIFY changed)
  Q_PROPERTY(QString aliases MEMBER aliasText NOTIFY changed)
  Q_PROPERTY(QString notes MEMBER notesText NOTIFY changed)
  Q_PROPERTY(bool proof MEMBER proofFlag NOTIFY changed)
  Q_PROPERTY(int kindIndex READ kindIndex WRITE setKindIndex NOTIFY changed)
  Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
  Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
  Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
  Q_PROPERTY(QString sourceLine READ sourceLine CONSTANT)

 public:
  // `existing`: the copy saves as the next version of a stored template. `fresh`: neither a
  // template nor a learned map was given.
  TemplateEditorState(const Json& start, bool existing, bool fresh, QObject* parent = nullptr);

  QString heading() const;
  int kindIndex() const;
  void setKindIndex(int index);
  QStringList kindLabels() const;
  QString kind() const { return kindKey; }
  // {key, label, selected} per required-field label, in table order.
  QVariantList fields() const;
  // {key, label} per section, in the current order.
  QVariantList sections() const;
  QStringList sectionOrder() const { return order; }
  QStringList requiredKeys() const { return chosen; }
  QString sourceLine() const;

  Q_INVOKABLE void toggleField(const QString& key);
  // Swaps the section at `index` with its neighbour (`delta` -1 up, +1 down).
  Q_INVOKABLE void moveSection(int index, int delta);
  // Builds the template; false with the validation message (the dialog stays open).
  Q_INVOKABLE bool accept();
  Q_INVOKABLE QString failure() const { return failureText; }

  // The template "保存模板" built, once accepted.
  const std::optional<DynamicTemplate>& result() const { return built; }

 Q_SIGNALS:
  void changed();

 private:
  Json working;
  bool existing;
  QString nameText;
  QString titleText;
  QString aliasText;
  QString notesText;
  bool proofFlag = true;
  QString kindKey;
  QStringList chosen;
  QStringList order;
  QString failureText;
  std::optional<DynamicTemplate> built;
};

namespace templates_page {

// The kinds the editor offers: every kind but "auto", in table order.
dynamic_templates::Labels editorKinds();

// Opens the editor on `existing` (saved as its next version), on a `learned` map (a new template)
// or, with neither, on the general starter; stores the result while the page is current.
QCoro::Task<> editTemplate(QPointer<TemplatesPage> page,
                           std::optional<DynamicTemplate> existing = std::nullopt,
                           std::optional<Json> learned = std::nullopt);

}  // namespace templates_page
