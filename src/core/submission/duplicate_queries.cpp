/*
 * Collects the ids ahead of the bare title, so the cut at four entries drops the title first: a
 * work naming four ids is searched by ids alone.
 */
#include "core/submission/duplicate_queries.h"

#include "base/regex.h"
#include "core/submission/submission_extras.h"

namespace submission_workbench {

QStringList duplicateQueries(const QString& title, const QStringList& sources) {
  QStringList texts = sources;
  texts.append(title);
  QStringList queries = dlsiteIds(texts);
  static const Regex brackets(QStringLiteral("\\[[^\\]]*\\]"), QStringLiteral("g"));
  const QString bare = brackets.replace(title, QString()).trimmed();
  if (!bare.isEmpty() && !queries.contains(bare)) queries.append(bare);
  while (queries.size() > 4) queries.removeLast();
  return queries;
}

}  // namespace submission_workbench
