#pragma once
// The user's formatting habits for post bodies: font size, line height and paragraph spacing,
// kept per account in the settings file under "submissionHabits". An empty map means none.
#include <QString>

#include "base/json.h"

struct SubmissionHabits {
  int font = 17;            // px, 13 to 24
  double lineHeight = 1.8;  // 1.4 to 2.4
  bool compact = false;     // paragraphs 8 px apart instead of 16

  // The habits a stored map describes ("font" absent or null: 17).
  static SubmissionHabits fromJson(const Json& stored);
  // {"font", "lineHeight", "compact", "enabled": true}, as the workbench saves them.
  Json toJson() const;
};

namespace submission_workbench {

// The line height as written into styles: the shortest decimal with at least one decimal place.
QString lineHeightText(double lineHeight);

// Every body paragraph, list item and quotation restyled with the habits, except those of the
// purchase proof and those holding pictures. An empty map returns the body unchanged.
QString applySubmissionHabits(const QString& bodyHtml, const Json& habits);

}  // namespace submission_workbench
