#include "core/submission/source_services.h"

#include "core/ai/ai_services.h"
#include "core/submission/source_document.h"

namespace source_services {

void install() {
  ai::Services services = ai::services();
  services.desktopSourceUri = source_document::desktopSourceUri;
  services.parseSourceDocument = source_document::parseSourceDocument;
  services.parseSteamSource = source_document::parseSteamSource;
  ai::setServices(std::move(services));
}

}  // namespace source_services
