#pragma once
// What a possible duplicate of a work is searched for on the site: its DLsite work ids, then its
// title without bracketed parts.
#include <QString>
#include <QStringList>

namespace submission_workbench {

// The DLsite ids of the source texts and then of the title (upper-cased, first appearance order),
// followed by the title with every "[...]" part removed and trimmed when that is not empty; no
// repeats; at most 4.
QStringList duplicateQueries(const QString& title, const QStringList& sources);

}  // namespace submission_workbench
