#pragma once
// What the templates use of the submission workbench: the share-text splitter, the structured
// facts of sources and the DLsite ids. The workbench installs its functions with
// dynamic_templates::setNeighbours when it starts; until it does, the stand-ins below keep the
// templates working (a plain link split, no structured facts, the ids as the workbench reads them).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/json.h"

namespace dynamic_templates {

struct Neighbours {
  // One row {url, name, code, password} per distinct openable link of a share text.
  std::function<Json(const QString& text)> splitDownloadMaterial;
  // Facts {label, value, source_id, evidence} read from a list of SourceMaterial.
  std::function<Json(const Json& sources)> structuredSourceFields;
  // DLsite work ids ("RJ" and 6 to 12 digits, upper-cased) in order, without repeats.
  std::function<QStringList(const QStringList& texts)> dlsiteIds;
};

const Neighbours& neighbours();
// Replaces the functions given; the others keep their stand-ins.
void setNeighbours(Neighbours replacement);

}  // namespace dynamic_templates
