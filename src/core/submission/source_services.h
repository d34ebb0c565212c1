#pragma once
// Hands the source-page parser to the AI transport, which fetches public pages but parses them
// through this area. Only the parser's functions are replaced; what other areas installed stays.
namespace source_services {

void install();

}  // namespace source_services
