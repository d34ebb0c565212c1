#pragma once
// The text link around a selection of the body's source, and its rewrite.
#include <QString>
#include <optional>

struct EditorLink {
  qsizetype start = 0;       // the opening a tag
  qsizetype openEnd = 0;     // just after it
  qsizetype closeStart = 0;  // the closing tag
  qsizetype end = 0;         // just after it
  QString href;
  QString text;

  // The innermost a element that encloses the selection between x and y (either order), outside
  // pre and code; none when there is none or when it holds an image.
  static std::optional<EditorLink> at(const QString& source, qsizetype x, qsizetype y);

  // The source with this link's address and text rewritten, or with the link's markup removed
  // and its content kept (`remove`). Formatting inside the link stays when only the address
  // changes.
  QString update(const QString& source, const QString& newText, const QString& newAddress,
                 bool remove = false) const;
};
