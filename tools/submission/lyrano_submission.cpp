// The submission logic from the command line:
//
//   lyrano-submission source <saved page or application-details JSON> <page address>
//       prints the SourceMaterial of the page (a Steam application-details answer, whole or its
//       "data" object, is read as such);
//   lyrano-submission check <body HTML file> <kind> <title> [<category ids, comma-separated>
//       [<category tree JSON file>]] [--ai-images]
//       prints the guidance report of the body.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "base/failure.h"
#include "base/json.h"
#include "base/outside_json.h"
#include "core/submission/source_document.h"
#include "core/submission/submission_guidance.h"

namespace {

int usage() {
  std::fputs(
      "usage: lyrano-submission source <page.html|appdetails.json> <page address>\n"
      "       lyrano-submission check <body.html> <kind> <title> [<ids,...> [<tree.json>]] [--ai-images]\n",
      stderr);
  return 2;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw ApiFailure(400, QStringLiteral("无法读取文件：") + path);
  return file.readAll();
}

void print(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
}

// The "data" object of an application-details answer, or the answer when it is that object. An
// answer in which the store found nothing ({"<id>": {"success": false}}) gives an empty object,
// which the parser refuses as it refuses a page without a description; any other JSON gives null
// (and is read as a page).
Json steamData(const Json& answer) {
  if (answer.contains("detailed_description")) return answer;
  bool details = !answer.empty();
  for (const auto& [id, entry] : answer.items()) {
    if (entry.is_object() && entry.contains("data") && entry["data"].is_object()) return entry["data"];
    details = details && entry.is_object() && entry.contains("success") && entry["success"].is_boolean();
  }
  return details ? Json::object() : Json();
}

int source(const QStringList& args) {
  if (args.size() != 2) return usage();
  const QByteArray bytes = readFile(args[0]);
  const Json answer = api::decode(bytes);
  // A page never begins as JSON does: text that does and cannot be read (broken, or nested deeper
  // than any answer may) is a store answer refused, not a page.
  const QByteArray start = bytes.trimmed().left(1);
  if (answer.is_discarded() && (start == "{" || start == "["))
    throw ApiFailure(502, QStringLiteral("店铺返回的数据无法读取"));
  const Json data = answer.is_object() ? steamData(answer) : Json();
  const Json material = data.is_object()
                            ? source_document::parseSteamSource(data, args[1])
                            : source_document::parseSourceDocument(QString::fromUtf8(bytes), args[1]);
  print(QString::fromStdString(material.dump(2)));
  return 0;
}

int check(QStringList args) {
  const bool aiImages = args.removeAll(QStringLiteral("--ai-images")) > 0;
  if (args.size() < 3 || args.size() > 5) return usage();
  const QString body = QString::fromUtf8(readFile(args[0]));
  QList<qint64> ids;
  if (args.size() > 3)
    for (const QString& id : args[3].split(QLatin1Char(','), Qt::SkipEmptyParts)) ids.append(id.toLongLong());
  Json tree = Json::array();
  if (args.size() > 4) {
    const QByteArray bytes = readFile(args[4]);
    tree = api::decode(bytes);
    if (tree.is_object()) tree = tree.value("data", Json::array());
    if (!tree.is_array()) throw ApiFailure(400, QStringLiteral("分类目录文件不是 JSON 列表"));
  }
  const SubmissionGuidance guidance = SubmissionGuidance::fromFile(SubmissionGuidance::assetPath());
  print(guidance.report(guidance.check(body, args[1], ids, args[2], tree, aiImages)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return usage();
  const QString command = args.takeFirst();
  try {
    if (command == QLatin1String("source")) return source(args);
    if (command == QLatin1String("check")) return check(args);
  } catch (const ApiFailure& failure) {
    std::fprintf(stderr, "%d %s\n", failure.code(), failure.message().toUtf8().constData());
    return 1;
  } catch (const FormatError& failure) {
    std::fprintf(stderr, "%s\n", failure.message().toUtf8().constData());
    return 1;
  }
  return usage();
}
