/*
 * Collects the remarks shown before a post is submitted: the loaded rules are checked first, then
 * the workbench's own notes are added, with the source links taken from the post's materials.
 */
#include "pages/authoring/editor_guidance.h"

#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/submission/submission_guidance.h"
#include "core/submission/workbench_commands.h"

namespace editor_guidance {

QCoro::Task<std::optional<QStringList>> findings(DraftRecord post, QString bodyHtml, Json categoryTree) {
  QStringList messages;
  try {
    const SubmissionGuidance guidance = co_await SubmissionGuidance::load();
    for (const GuideIssue& issue : guidance.check(bodyHtml, post.guideKind, post.categoryIds, post.title,
                                                  categoryTree, post.guideAiImages))
      messages << issue.message;
  } catch (...) {
    zone::record(std::current_exception());
    // No value means the check could not run, which the confirmation says in words; an empty list
    // means that nothing was found.
    co_return std::nullopt;
  }
  QStringList sources;
  for (const Json& material : api::rows(post.sourceMaterials))
    if (material.is_object()) sources << api::text(api::member(material, "url"));
  messages << submission_workbench::extraPreflight(post.title, bodyHtml, post.thumb, sources);
  co_return messages;
}

}  // namespace editor_guidance
