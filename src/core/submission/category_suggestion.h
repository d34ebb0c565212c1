#pragma once
// Categories for a work: the rule-based suggestion from its kind and known resource attributes,
// the AI category check (its request and the validation of the answer), and the short label of a
// selection. A version subcategory (汉化, 生肉, ...) is chosen only with evidence in the traits.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "base/json.h"

class SubmissionGuidance;

namespace category_suggestion {

// The five subcategory names that state a resource version, in the order they are tried.
const QStringList& versionTraitWords();

QList<qint64> sourceCategorySuggestion(const SubmissionGuidance& guidance, const Json& tree,
                                       const QString& kind, const QString& traits = QString());
// The AI task request of a category check; ApiFailure 422 "官网分类目录未加载，请先刷新分类" when the
// tree offers no candidate.
Json categoryCheckRequest(const SubmissionGuidance& guidance, const Json& tree, const QString& kind,
                          const Json& sources, const QString& title, const QString& traits);
// The ids (with their ancestors) and the reason of a checked answer; ApiFailure 422 or 502.
std::pair<QList<qint64>, QString> parseCategoryCheck(const Json& reply, const Json& request, const Json& tree,
                                                     const QString& traits);
// The full paths of the selected categories that are no ancestor of another selected one, joined
// with "、" in tree order.
QString categorySelectionLabel(const Json& tree, const QList<qint64>& ids);

}  // namespace category_suggestion
