#pragma once
// A post body made ready for an AI editing task: download-card and external-link shortcodes are
// swapped for opaque markers the model never sees, the rest is parsed as a fragment, and every
// editable text node gets a numbered segment. The reply's edits can change only the text of those
// nodes (or, for a layout task, the block around them); everything else comes back as it was.
//
// A document serves one apply: it changes its tree in place, so build a fresh one per request.
#include <QString>
#include <memory>
#include <vector>

#include "base/json.h"
#include "core/html/dom.h"

class WorkDocument {
 public:
  // Never refuses ordinary text. A body the HTML parser itself refuses (too large or nested too
  // deep) fails with ApiFailure 422 and the parser's message.
  explicit WorkDocument(const QString& body);

  // {"id", "text"} per segment, ids "0", "1", ... in document order.
  Json segments() const;

  // Applies the edits {"id", "text", "kind"} in order and returns the new body with the shortcodes
  // restored. ApiFailure 502 at the first edit it refuses (the caller keeps its own body).
  QString apply(const Json& edits, bool layoutOnly = false);

  // "LYRANO_" + 24 hex digits + "_"; the n-th shortcode became marker + n + "_END".
  const QString& marker() const { return prefix; }
  const std::vector<std::pair<QString, QString>>& shortcodes() const { return codes; }
  const html::Node& fragment() const { return *tree; }

 private:
  void collectSegments();

  QString prefix;
  html::Node::Owned tree;
  std::vector<html::Node*> textNodes;              // segment id = index
  std::vector<std::pair<QString, QString>> codes;  // full marker → the shortcode it replaced
};
