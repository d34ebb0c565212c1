#pragma once
// What the submit confirmation says about the posting rules: the findings of the site's guidance
// over the post as it will be sent, followed by the workbench's own pre-submission notes.
#include <qcoro/qcorotask.h>

#include <QStringList>
#include <optional>

#include "base/json.h"
#include "core/authoring/draft_record.h"

namespace editor_guidance {
// The messages in order; none when the rules could not be loaded or run.
QCoro::Task<std::optional<QStringList>> findings(DraftRecord post, QString bodyHtml, Json categoryTree);
}  // namespace editor_guidance
