#pragma once
// Edits and checks of a post body that the workbench does on the machine: the two common requests
// it carries out without AI (move the introduction pictures to the end, remove empty paragraphs)
// and the extra notes before a submission (cover, placeholders, source ids, unusable addresses).
#include <QString>
#include <QStringList>
#include <optional>

namespace submission_workbench {

// The new body for a request the workbench understands itself, none for any other request.
// ApiFailure 422 when pictures are to move and the body has none that may.
std::optional<QString> localSubmissionCommand(const QString& bodyHtml, const QString& request);

// Notes without repeats, possibly none.
QStringList extraPreflight(const QString& title, const QString& bodyHtml, const QString& cover,
                           const QStringList& sourceUrls);

}  // namespace submission_workbench
