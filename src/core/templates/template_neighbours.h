#pragma once
// What the templates use of the post editor and the submission workbench: the download card
// builder, the share-text splitter, the structured facts of sources and the DLsite ids. Those
// areas install their functions with dynamic_templates::setNeighbours when they start; until
// they do, the stand-ins below keep the templates working (the card and the ids as the editor
// writes them, a plain link split, no structured facts).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/json.h"

namespace dynamic_templates {

struct Neighbours {
  // The download-card shortcode of (extraction code, links as name and address, password, title,
  // source); FormatError with the text shown to the user.
  std::function<QString(const QString& code, const QList<QPair<QString, QString>>& links,
                        const QString& password, const QString& title, const QString& source)>
      downloadTemplate;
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
