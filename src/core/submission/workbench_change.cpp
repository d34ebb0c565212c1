/*
 * Assembles the hand-back value in one pass: pick the body, filter the facts by row number, append
 * them as an escaped HTML list, then measure the finished string.
 */
#include "core/submission/workbench_change.h"

#include <algorithm>

#include "base/failure.h"
#include "core/ai/ai_draft.h"

namespace submission_workbench {

WorkbenchChange workbenchChange(const QString& body, const QString& result, const Json& metadata,
                                const QList<int>& ticked) {
  WorkbenchChange change;
  change.organizedHtml = result.isEmpty() ? body : result;
  // Ticks are row numbers, so the facts keep metadata's order whatever the order of ticking: with
  // three facts and ticks {2, 0, 7}, rows 0 and 2 are kept and 7 matches nothing.
  if (metadata.is_array())
    for (size_t i = 0; i < metadata.size(); ++i)
      if (ticked.contains(int(i))) change.metadata.push_back(metadata[i]);
  if (!change.metadata.empty()) {
    QString list = QStringLiteral("\n<h3>作品资料</h3><ul>");
    for (const Json& item : change.metadata)
      list += QStringLiteral("<li>") + ai::aiEscape(api::text(api::member(item, "label"))) +
              QStringLiteral("：") + ai::aiEscape(api::text(api::member(item, "value"))) +
              QStringLiteral("</li>");
    change.organizedHtml += list + QStringLiteral("</ul>");
  }
  // Measured only now because the list counts too; exactly 1000000 units still pass.
  if (change.organizedHtml.size() > kMaxBodyLength)
    throw ApiFailure(413, QStringLiteral("修改后超出编辑器容量，原稿已保留"));
  return change;
}

}  // namespace submission_workbench
