// The visual editor on a long post: 1,000,000 characters with 5,000 format runs and 200 images.
// Loading it into the visual surface (model parse, document fill, layout) and one keystroke in
// its middle applied end to end (model edit, document patch, selection), each beside the same
// work in the HTML source mode (the source as plain text in the same TextEdit).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <fstream>
#include <memory>

#include "core/editor/find_replace.h"
#include "core/editor/visual_html_controller.h"
#include "look/theme.h"
#include "ui/editor/visual_editor_surface.h"

namespace {

QGuiApplication* application() {
  static int argc = 1;
  static char name[] = "bench_editor";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* made = new QGuiApplication(argc, argv);
    QGuiApplication::setFont(Theme::applicationFont());
    return made;
  }();
  return app;
}

// Paragraphs of about 200 characters; every paragraph holds a few bold, italic or coloured runs
// (5,000 in all) and every 25th paragraph an image (200 in all).
const QString& longPost() {
  static const QString post = [] {
    const QString words = QStringLiteral(
        "岚帆的正文编辑器在可视模式里只改可见文字，标签样式图片与组件都原样保留。Plain text too, ");
    QString body;
    int runs = 0, images = 0, paragraph = 0;
    while (body.size() < 1'000'000 - 400) {
      body += QStringLiteral("<p>");
      for (int k = 0; k < 4; ++k) {
        body += words.left(30);
        if (runs < 5000 && paragraph % 1 == 0 && k < 2) {
          body += runs % 3 == 0 ? QStringLiteral("<strong>") + words.mid(10, 12) + QStringLiteral("</strong>")
                  : runs % 3 == 1 ? QStringLiteral("<em>") + words.mid(5, 12) + QStringLiteral("</em>")
                                  : QStringLiteral("<span style=\"color:#8a6adb\">") + words.mid(2, 12) +
                                        QStringLiteral("</span>");
          ++runs;
        }
      }
      if (images < 200 && paragraph % 25 == 0) {
        body += QStringLiteral("<img src=\"https://127.0.0.1:9/p/") + QString::number(images) +
                QStringLiteral(".png\">");
        ++images;
      }
      body += QStringLiteral("</p>\n");
      ++paragraph;
    }
    return body;
  }();
  return post;
}

// Resident memory of the process, MiB.
double residentMib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Field {
  QQmlEngine engine;
  std::unique_ptr<QQuickItem> edit;

  Field() {
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nTextEdit { width: 1100; textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap; "
        "font.pixelSize: 16 }",
        QUrl());
    edit.reset(qobject_cast<QQuickItem*>(component.create()));
  }
  QTextDocument* document() const {
    return edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
  }
  // The layout of the whole document, as the edit needs it for its height.
  double laidOut() const { return edit->property("contentHeight").toDouble(); }
};

void BM_LoadVisual(benchmark::State& state) {
  application();
  const QString& post = longPost();
  double grown = 0;
  for (auto _ : state) {
    const double before = residentMib();
    Field field;
    VisualEditorSurface surface;
    surface.setTextEdit(field.edit.get());
    surface.load(post);
    benchmark::DoNotOptimize(field.laidOut());
    grown = std::max(grown, residentMib() - before);
  }
  state.counters["characters"] = double(post.size());
  state.counters["rss_growth_mib"] = grown;
}
BENCHMARK(BM_LoadVisual)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadSource(benchmark::State& state) {
  application();
  const QString& post = longPost();
  double grown = 0;
  for (auto _ : state) {
    const double before = residentMib();
    Field field;
    field.edit->setProperty("text", post);
    benchmark::DoNotOptimize(field.laidOut());
    grown = std::max(grown, residentMib() - before);
  }
  state.counters["rss_growth_mib"] = grown;
}
BENCHMARK(BM_LoadSource)->Unit(benchmark::kMillisecond)->Iterations(3);

// One key typed in the middle, as the field inserts it, then the queued patch and selection.
void BM_KeystrokeVisual(benchmark::State& state) {
  application();
  Field field;
  VisualEditorSurface surface;
  surface.setTextEdit(field.edit.get());
  surface.load(longPost());
  field.laidOut();
  const int middle = int(surface.controller().value().text.size() / 2);
  for (auto _ : state) {
    QTextCursor cursor(field.document());
    cursor.setPosition(middle);
    cursor.insertText(QStringLiteral("字"));
    QCoreApplication::sendPostedEvents(&surface);
    benchmark::DoNotOptimize(field.laidOut());
  }
  state.counters["source"] = double(surface.source().size());
}
BENCHMARK(BM_KeystrokeVisual)->Unit(benchmark::kMillisecond);

void BM_KeystrokeSource(benchmark::State& state) {
  application();
  Field field;
  field.edit->setProperty("text", longPost());
  field.laidOut();
  const int middle = int(longPost().size() / 2);
  for (auto _ : state) {
    QTextCursor cursor(field.document());
    cursor.setPosition(middle);
    cursor.insertText(QStringLiteral("字"));
    benchmark::DoNotOptimize(field.edit->property("text").toString().size());
    benchmark::DoNotOptimize(field.laidOut());
  }
}
BENCHMARK(BM_KeystrokeSource)->Unit(benchmark::kMillisecond);

// The model alone: the reparse that every edit runs.
void BM_ModelKeystroke(benchmark::State& state) {
  VisualHtmlController controller;
  controller.load(longPost());
  const qsizetype middle = controller.value().text.size() / 2;
  for (auto _ : state) {
    VisualHtmlController::Value next = controller.value();
    next.text.insert(middle, u'字');
    controller.setValue(next);
  }
}
BENCHMARK(BM_ModelKeystroke)->Unit(benchmark::kMillisecond);

// "全部替换" in the visual mode: a two-letter word (about 23,000 times in the visible text)
// replaced across the whole post, each match written into the source as typing over it would be;
// the peer is a plain QString::replace of the same word in the same source.
const QString kWord = QStringLiteral("岚帆");
const QString kReplacement = QStringLiteral("墨舍");

void BM_ReplaceAllVisual(benchmark::State& state) {
  qsizetype count = 0;
  for (auto _ : state) {
    const auto replaced = find_replace::replaceVisible(longPost(), kWord, kReplacement);
    count = replaced.count;
    benchmark::DoNotOptimize(replaced.source.data());
  }
  state.counters["matches"] = double(count);
}
BENCHMARK(BM_ReplaceAllVisual)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllPlain(benchmark::State& state) {
  for (auto _ : state) {
    QString copy = longPost();
    copy.replace(kWord, kReplacement);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_ReplaceAllPlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
