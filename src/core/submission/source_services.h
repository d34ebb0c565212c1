#pragma once
// Hands the source-page parser to the AI transport, which fetches public pages but parses them
// through this area, and the workbench's share-text splitter and fact reader to the dynamic
// templates. Only these functions are replaced; what other areas installed stays.
namespace source_services {

void install();

}  // namespace source_services
