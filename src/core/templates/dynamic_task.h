#pragma once
// A submission task in preparation and the local (no AI) operations on it: creation, template
// matching, reading chat messages for links and labelled facts, merging fetched source pages and
// what the template still needs.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/json.h"
#include "core/templates/dynamic_template.h"

namespace dynamic_templates {

struct MessageLink {
  QString url;
  qsizetype start = 0;  // UTF-16 index of its first occurrence
};

// The openable links of a chat text, without repeats, in order of first occurrence.
QList<MessageLink> messageLinks(const QString& text);

Json newDynamicTask(const DynamicTemplate& from);
QList<DynamicTemplate> matchDynamicTemplates(const QList<DynamicTemplate>& templates, const QString& message);
// Changes the task; returns the acknowledgements (empty when nothing was recognised).
QStringList absorbDynamicMessage(Json& task, const QString& message);
bool dynamicDownloadUrl(const QString& link);

// The category ids suggested for a template kind (the page binds the posting rules and the site's
// category tree to the workbench's suggestion).
using CategorySuggestion = std::function<QList<qint64>(const QString& kind)>;
void absorbDynamicSource(Json& task, const Json& source, const CategorySuggestion& suggest);
Json dynamicPageSource(const Json& sitePost, const QString& address);
QStringList dynamicMissing(const Json& task);
QString dynamicPlain(const QString& html);

// Source links whose fetch failed are kept on the task ("source_failures": link → message), so
// that a later chat message does not fetch them again and report the same failure once more.
// The links of "source_urls" that have neither a fetched source nor a recorded failure.
QStringList unfetchedSourceLinks(const Json& task);
void recordSourceFailure(Json& task, const QString& link, const QString& message);

// Shared by the assembly: the task's source addresses and DLsite's work page of an id.
QStringList sourceUrls(const Json& task);
QString dlsiteWorkUrl(const QString& id);
bool openableWithScheme(const QString& address, const QString& scheme);

}  // namespace dynamic_templates
