#pragma once
// A public source page (a store page or any page about a work) as SourceMaterial: the title, fact
// lines, the store's work-type codes, a cover, the description as text, image and video blocks,
// and its plain text. Pure and synchronous; the fetch is AiTransport::source's.
//
// SourceMaterial keys, in this order: "url", "title", "facts", "work_type_codes", "cover",
// "blocks", "text", and from the Steam store "work_type".
#include <QString>

#include "base/json.h"

namespace html {
class Node;
}

namespace source_document {

// The material of an HTML page at `page` (the address it was finally fetched from). ApiFailure 413
// "介绍过长，未截断；请分次导入" past 2000 blocks, 422 when the page has no readable description.
Json parseSourceDocument(const QString& html, const QString& page);
// The material of a Steam store application from the "data" object of its application details.
Json parseSteamSource(const Json& data, const QString& page);
// A DLsite store touch-page address in its desktop form; any other address unchanged.
QString desktopSourceUri(const QString& address);

// The first acceptable image address of the element's lazy-loading, src and srcset attributes,
// resolved against the page: a public https address (a dotted host that is no IP address and no
// local name, port 443 at most, no user information, no placeholder image). Empty when none is;
// a candidate that is no valid address is passed over like any other unacceptable one.
QString sourceImage(const html::Node& element, const QString& page);
QString sourceMediaUrl(const QString& text, const QString& page);
// The video block of a video, iframe, media link or data-mp4/data-webm element; null when none.
Json sourceVideo(const html::Node& element, const QString& page);

// The texts of the text blocks, joined with a blank line.
QString sourceBlockText(const Json& blocks);
// Plain text as paragraphs, split at blank lines.
Json sourceTextBlocks(const QString& text);

}  // namespace source_document
