/*
 * Connects the submission code to the AI services and the dynamic templates by handing them
 * functions to call. The AI set is copied, changed in three members and written back, so members
 * set before the call survive.
 */
#include "core/submission/source_services.h"

#include "core/ai/ai_services.h"
#include "core/submission/source_document.h"
#include "core/submission/submission_extras.h"
#include "core/submission/workbench_downloads.h"
#include "core/submission/workbench_sources.h"
#include "core/templates/template_neighbours.h"

namespace source_services {

void install() {
  ai::Services services = ai::services();
  services.desktopSourceUri = source_document::desktopSourceUri;
  services.parseSourceDocument = source_document::parseSourceDocument;
  services.parseSteamSource = source_document::parseSteamSource;
  ai::setServices(std::move(services));

  dynamic_templates::Neighbours neighbours;
  // Converts each DownloadMaterial to JSON, since the templates' function returns rows; text
  // without any material gives an empty array, not null.
  neighbours.splitDownloadMaterial = [](const QString& text) {
    Json rows = Json::array();
    for (const DownloadMaterial& material : submission_workbench::splitDownloadMaterial(text))
      rows.push_back(material.toJson());
    return rows;
  };
  neighbours.structuredSourceFields = submission_workbench::structuredSourceFields;
  neighbours.dlsiteIds = submission_workbench::dlsiteIds;
  dynamic_templates::setNeighbours(std::move(neighbours));
}

}  // namespace source_services
