#pragma once
// What the workbench hands back to whoever opened it: the body to use and the work facts the user
// ticked. Nothing of it is applied here; the opener decides.
#include <QList>
#include <QString>

#include "base/json.h"

struct WorkbenchChange {
  QString organizedHtml;          // the new body, with a "作品资料" list of the ticked facts
  Json metadata = Json::array();  // the ticked facts {label, value, source_id, evidence}, in order
};

namespace submission_workbench {

inline constexpr qsizetype kMaxBodyLength = 1000000;  // UTF-16 units, the editor's capacity

// The result (or the unchanged body when there is none) followed by the ticked facts.
// ApiFailure 413 "修改后超出编辑器容量，原稿已保留" when that would overflow the editor.
WorkbenchChange workbenchChange(const QString& body, const QString& result, const Json& metadata,
                                const QList<int>& ticked);

}  // namespace submission_workbench
