#pragma once
// Templates drafted from a public example page by keyword rules, and the AI refinement of a
// template: the request, the strict reading of the AI's proposal and its merge into a new version.
// Nothing here saves anything; whatever goes wrong, the existing template stays as it was.
#include <QString>

#include "base/json.h"
#include "core/templates/dynamic_template.h"

namespace dynamic_templates {

DynamicTemplate learnDynamicTemplate(const Json& page);
// The "template_refine" AI task of a template; FormatError when the template cannot be sent.
Json dynamicTemplateRefineRequest(const DynamicTemplate& from);
// The AI's reply (its text, or a JSON value the service decoded already) read into a new version.
DynamicTemplate parseDynamicTemplateProposal(const Json& reply, const DynamicTemplate& from);
DynamicTemplate applyDynamicTemplateProposal(const DynamicTemplate& from, const Json& proposal);

}  // namespace dynamic_templates
