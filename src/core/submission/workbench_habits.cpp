/*
 * Reads stored typography settings into bounded values and writes them as inline styles on the
 * text blocks of a post body. Applying takes the settings as JSON rather than as a
 * SubmissionHabits, so it clamps the numbers again itself.
 */
#include "core/submission/workbench_habits.h"

#include <QLocale>
#include <algorithm>

#include "base/failure.h"
#include "base/regex.h"
#include "core/html/dom.h"

namespace {

// Limits the value to 1.4 through 2.4, so a stored 3 reads as 2.4, and gives 1.8 when there is no
// number.
double storedLineHeight(const Json& stored) {
  const Json& value = api::member(stored, "lineHeight");
  // Only numbers are ever stored; a hand-edited value of another type reads as the default.
  return value.is_number() ? std::clamp(value.get<double>(), 1.4, 2.4) : 1.8;
}

bool insideProof(const html::Node* node) {
  for (; node && node->isElement(); node = node->parent())
    if (node->hasAttribute(u"data-lyrano-purchase-proof")) return true;
  return false;
}

}  // namespace

SubmissionHabits SubmissionHabits::fromJson(const Json& stored) {
  SubmissionHabits habits;
  const Json& font = api::member(stored, "font");
  // A missing font keeps the struct's own default; a number is pulled into range, so 40 becomes
  // 24.
  if (!font.is_null()) habits.font = int(std::clamp<qint64>(api::number(font), 13, 24));
  habits.lineHeight = storedLineHeight(stored);
  const Json& compact = api::member(stored, "compact");
  habits.compact = compact.is_boolean() && compact.get<bool>();
  return habits;
}

Json SubmissionHabits::toJson() const {
  Json out = Json::object();
  out["font"] = font;
  out["lineHeight"] = lineHeight;
  out["compact"] = compact;
  out["enabled"] = true;
  return out;
}

namespace submission_workbench {

QString lineHeightText(double lineHeight) {
  // The shortest form that reads back as the same double, so 1.8 stays "1.8"; a whole number such
  // as 2 comes out as "2" and gets its ".0" below.
  QString text = QString::number(lineHeight, 'g', QLocale::FloatingPointShortest);
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

QString applySubmissionHabits(const QString& bodyHtml, const Json& habits) {
  // Without settings the body comes back exactly as given, not parsed and serialized again.
  if (!habits.is_object() || habits.empty()) return bodyHtml;
  const int font = int(std::clamp<qint64>(api::number(api::member(habits, "font")), 13, 24));
  const double lineHeight = storedLineHeight(habits);
  const Json& compact = api::member(habits, "compact");
  const int spacing = compact.is_boolean() && compact.get<bool>() ? 8 : 16;
  html::Node::Owned tree;
  try {
    tree = html::parseFragment(bodyHtml);
  } catch (const FormatError& error) {
    throw ApiFailure(422, error.message());
  }
  // Old values are cut out before the new ones are added, so applying habits twice doesn't pile
  // them up: "color:red;font-size:12px" is reduced to "color:red;".
  static const Regex declaration(QStringLiteral("(?:font-size|line-height|margin-bottom)\\s*:[^;]*(?:;|$)"),
                                 QStringLiteral("gi"));
  // The leading semicolon closes a kept style that has none at its end, such as "color:red";
  // without it the font size would merge into that value.
  const QString added = QStringLiteral(";font-size:") + QString::number(font) +
                        QStringLiteral("px;line-height:") + lineHeightText(lineHeight) +
                        QStringLiteral(";margin-bottom:") + QString::number(spacing) + QStringLiteral("px");
  for (html::Node* block : tree->querySelectorAll(u"p, li, blockquote")) {
    // Blocks in the purchase proof and blocks holding a picture keep their style as it is.
    if (insideProof(block) || block->querySelector(u"img")) continue;
    block->setAttribute(QStringLiteral("style"),
                        declaration.replace(block->attribute(u"style"), u"") + added);
  }
  return tree->innerHtml();
}

}  // namespace submission_workbench
