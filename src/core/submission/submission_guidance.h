#pragma once
// The site's posting rules as they stood on a given day ("assets/submission-guidance.json") and
// their use on a prepared post: work-kind profiles, the kind guess from source pages, category
// path resolution, the check with one GuideIssue per finding, the report text and composed
// titles. Immutable and cheap; every operation but loading is synchronous and has no effect.
#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include "base/json.h"

// One finding of a check (or one of the editor's own pre-submission notes), shown unchanged.
struct GuideIssue {
  QString message;
  bool operator==(const GuideIssue&) const = default;
};

class SubmissionGuidance {
 public:
  // The asset the application ships.
  static QString assetPath();
  // Reads and decodes the asset; fails with FormatError when it is missing or no JSON.
  static QCoro::Task<SubmissionGuidance> load();
  // The same from any rules file (the command-line tool, tests).
  static SubmissionGuidance fromFile(const QString& path);
  // Rules that are not an object give empty rules.
  explicit SubmissionGuidance(Json rules = Json::object());

  const Json& rules() const { return data; }

  // The profile objects; the last one serves every kind without a profile of its own. A rules
  // file whose profiles are missing or ill-typed fails these with FormatError.
  Json profiles() const;
  Json profile(const QString& kind) const;
  QStringList paths(const QString& kind) const;
  QString guess(const Json& sources) const;
  static QString infer(const QString& text);

  // The ids from the top down to the category the path names; empty when it names none.
  QList<qint64> resolve(const Json& tree, const QString& path) const;
  // Pre-order copies of every node with "_parent" and "_root" added.
  Json catalog(const Json& tree) const;

  QList<GuideIssue> check(const QString& html, const QString& kind, const QList<qint64>& selected,
                          const QString& title, const Json& tree, bool aiImages = false) const;
  QString report(const QList<GuideIssue>& issues) const;
  QString title(const QString& kind, const QString& name, bool aiGenerated, const QString& attributes,
                const QString& author, const QString& releaseDate) const;
  static QString transportType(const QString& kind);

  QString sourceUrl() const;
  QString verifiedOn() const;

 private:
  const Json& list(const char* key) const;  // must be an array
  bool white(const QString& link) const;

  Json data;
};
