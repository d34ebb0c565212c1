#pragma once
// One submission template: which facts a task must supply, the order of the post's sections, the
// purchase-proof rule and the title pattern. Every template that enters the client (stored,
// edited, learned from a page or proposed by AI) is validated by the constructor.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "base/json.h"

class DynamicTemplate {
 public:
  // Validates and normalises a deep copy of `map`; FormatError with the text shown to the user.
  explicit DynamicTemplate(const Json& map);

  const Json& json() const { return value; }
  QString id() const;
  QString kind() const;
  QString name() const;
  int version() const;
  QStringList sections() const;
  QStringList required() const;  // stored order, no repeats
  bool proofWhenPurchased() const;
  QString titleFormat() const;

 private:
  Json value;
};

namespace dynamic_templates {

using Labels = QList<QPair<QString, QString>>;

// Work kinds with "auto" first; a template never has the kind "auto".
const Labels& dynamicKindLabels();
// Post sections, in their default order.
const Labels& dynamicSectionLabels();
// Fields a template may require.
const Labels& dynamicFieldLabels();
// The label of `key` in `labels`, or empty.
QString labelOf(const Labels& labels, const QString& key);
QStringList keysOf(const Labels& labels);

QString dynamicStatusLabel(const QString& status);

// A deep copy through JSON text; anything but an object becomes an empty object.
Json copyDynamicJson(const Json& value);

// The five starters every new database receives, built afresh on each call.
QList<DynamicTemplate> starterDynamicTemplates();

// Qt text and JSON text.
inline QString qtext(const Json& value) { return api::text(value); }
inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace dynamic_templates
