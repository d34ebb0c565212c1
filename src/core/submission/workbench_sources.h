#pragma once
// The workbench's local reading of source materials: work facts under explicit labels, a check of
// a translated body against its sources (numbers and pictures), and the queries of the duplicate
// search. Pure functions: nothing is fetched and no AI is asked.
#include <QString>
#include <QStringList>

#include "base/json.h"

namespace submission_workbench {

// {label, value, source_id, evidence} for every labelled fact in the sources' "facts" and "text";
// one item per label and value, from the first source that has it.
Json structuredSourceFields(const Json& sources);

// Notes on numbers and introduction pictures of the sources missing from the body; never empty.
QStringList translationChecks(const Json& sources, const QString& bodyHtml);

// The DLsite ids of the source addresses and the title, then the title without its bracketed
// parts; no repeats, at most 4.
QStringList duplicateQueries(const QString& title, const QStringList& sourceUrls);

}  // namespace submission_workbench
