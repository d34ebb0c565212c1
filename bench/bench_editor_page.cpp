// The post editor page itself on a post of 1,000,000 characters, in the client's window, driven
// as a user drives it and timed until the window has drawn the frame that shows the result:
// opening the post until the frame where typing works, a keystroke, a deletion, a typed "<",
// undo, a toolbar action (bold), each in the visual and the HTML view; switching views; and the
// CPU the idle page uses. Two bodies: Chinese paragraphs with markup (5,000 formatted runs, 200
// pictures), and the same length as one unbroken line. Peer, in the same run: a bare Qt Quick
// TextEdit in a Flickable, holding the same text, opened and edited the same way (a key, a
// deletion, a "<", its own undo); once in the application's font (the visual view's), once in
// the HTML view's monospaced font, which has no Chinese glyphs of its own: they come from the
// fonts after it.
// Counters: `characters` the body's length; `idle_cpu_percent` the process's CPU over three idle
// seconds after a key refused at the limit of 1,000,000 characters, and over three idle seconds
// with the caret blinking in the focused field (the peer's too).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>

#include "app_window.h"
#include "demo_browse.h"
#include "look/theme.h"
#include "pages/authoring/post_editor_state.h"
#include "pages/authoring/post_editor_tools.h"
#include "window_main.h"

namespace {

using bench::first;
using bench::turn;

constexpr qsizetype kLength = 999'000;  // room left under the limit for the edits

enum class Body { Marked, OneLine };

const QString& body(Body kind) {
  static const QString marked = [] {
    const QString words = QStringLiteral(
        "岚帆的正文编辑器在可视模式里只改可见文字，标签样式图片与组件都原样保留。长文也要一样顺手，");
    QString out;
    int runs = 0, images = 0, paragraph = 0;
    while (out.size() < kLength - 400) {
      out += QStringLiteral("<p>");
      for (int k = 0; k < 4; ++k) {
        out += words.left(30);
        if (runs < 5000 && k < 2) {
          out += runs % 3 == 0 ? QStringLiteral("<strong>") + words.mid(10, 12) + QStringLiteral("</strong>")
                 : runs % 3 == 1 ? QStringLiteral("<em>") + words.mid(5, 12) + QStringLiteral("</em>")
                                 : QStringLiteral("<span style=\"color:#8a6adb\">") + words.mid(2, 12) +
                                       QStringLiteral("</span>");
          ++runs;
        }
      }
      if (images < 200 && paragraph % 25 == 0)
        out += QStringLiteral("<img src=\"https://127.0.0.1:9/p/%1.png\">").arg(images++);
      out += QStringLiteral("</p>\n");
      ++paragraph;
    }
    return out;
  }();
  static const QString line = [] {
    const QString words = QStringLiteral("一行到底没有换行的长文，");
    QString out = QStringLiteral("<p>");
    while (out.size() < kLength - 4) out += words;
    out.truncate(kLength - 4);
    return out + QStringLiteral("</p>");
  }();
  return kind == Body::Marked ? marked : line;
}

const char* bodyName(Body kind) { return kind == Body::Marked ? "marked" : "one_line"; }

// The loopback site, once for the whole run.
struct Site : bench::SignedIn {
  Site() {
    demo::serveBrowse(site, service, dir.filePath("pictures"));
    signIn();
  }
};

Site& site() {
  static Site one;
  return one;
}

void press(QQuickWindow* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = {}) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
  QGuiApplication::sendEvent(window, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
  QGuiApplication::sendEvent(window, &up);
}

QTextDocument* documentOf(QQuickItem* field) {
  return field->property("textDocument").value<QQuickTextDocument*>()->textDocument();
}

// Under `perf record --control=fifo:CTL -D -1`, with LYRANO_PERF_CONTROL=CTL, the profile holds
// only the timed steps of the page, not its opening or the waits between them.
void profile(bool on) {
  static FILE* control = [] {
    const QByteArray path = qgetenv("LYRANO_PERF_CONTROL");
    return path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
  }();
  if (!control) return;
  std::fputs(on ? "enable\n" : "disable\n", control);
  std::fflush(control);
}

// The editor page in the client's window with the body open in one view.
struct EditorPage {
  std::unique_ptr<bench::AppWindow> app;
  PostEditorState* editor = nullptr;
  PostEditorTools* tools = nullptr;

  QQuickWindow* window() const { return app->window.get(); }
  QQuickItem* field() const {
    return first<QQuickItem>(app->root.get(), editor->htmlMode() ? QStringLiteral("editor.body")
                                                                 : QStringLiteral("visualEditorField"));
  }
  // Typing works: the page is loaded, the field of the view is on screen and holds the body.
  bool ready() const {
    if (!editor || editor->loading()) return false;
    QQuickItem* at = field();
    if (!at || !at->isVisible() || at->width() <= 0) return false;
    return documentOf(at)->characterCount() > kLength / 2;
  }
  // Opens the body; the milliseconds from the route to the frame where typing works.
  double open(Body kind, bool html) {
    Site& shared = site();
    Json record{{"title", "百万字"},
                {"content", body(kind).toStdString()},
                {"html", true},
                {"editor_mode", html ? "source" : "visual"}};
    bench::run(shared.state->saveDraft(QStringLiteral("dynamic-bench"), record));
    app = std::make_unique<bench::AppWindow>();
    app->frameWhere([] { return true; });
    QElapsedTimer clock;
    clock.start();
    app->shell->open(
        DeskRoute(QStringLiteral("editor"), QStringLiteral("百万字"), QStringLiteral("dynamic-bench")));
    app->frameWhere([&] {
      if (!editor) editor = first<PostEditorState>(app->root.get());
      return ready();
    });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    tools = first<PostEditorTools>(app->root.get());
    // The caret in the middle of the body, the field focused.
    QQuickItem* at = field();
    at->forceActiveFocus();
    const int middle = documentOf(at)->characterCount() / 2;
    QMetaObject::invokeMethod(at, "select", Q_ARG(int, middle), Q_ARG(int, middle));
    settle();
    return ms;
  }
  // Lets queued work and timers run out (the autosave, the preview) so a step starts from rest.
  void settle() {
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1000) turn(50);
    app->frameWhere([] { return true; });
  }
  // Runs `step` and waits for the frame after the body changed.
  double timed(const std::function<void()>& step) {
    const QString before = editor->content();
    QElapsedTimer clock;
    profile(true);
    clock.start();
    step();
    app->frameWhere([&] { return editor->content() != before; });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    profile(false);
    return ms;
  }
};

// The peer: a bare TextEdit in a Flickable, the same width as the page's field.
struct BareField {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QQuickItem> root;
  QQuickItem* edit = nullptr;

  double open(Body kind, bool sourceFont = false) {
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nFlickable { width: 1280; height: 820; contentHeight: edit.height; clip: true\n"
        "property alias edit: edit\nTextEdit { id: edit; width: 1180; textFormat: TextEdit.PlainText; "
        "wrapMode: TextEdit.Wrap; font.pixelSize: 14; padding: 18 } }",
        QUrl());
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) qFatal("peer: %s", qPrintable(component.errorString()));
    edit = root->property("edit").value<QQuickItem*>();
    if (sourceFont) {
      QFont font = edit->property("font").value<QFont>();
      font.setFamilies(Theme::instance()->monoFont().families());
      edit->setProperty("font", font);
    }
    window = std::make_unique<QQuickWindow>();
    window->resize(1280, 820);
    root->setParentItem(window->contentItem());
    window->show();
    bench::frameWhere(window.get(), [] { return true; });
    QElapsedTimer clock;
    clock.start();
    edit->setProperty("text", body(kind));
    bench::frameWhere(window.get(), [&] { return documentOf(edit)->characterCount() > kLength / 2; });
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    edit->forceActiveFocus();
    const int middle = documentOf(edit)->characterCount() / 2;
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, middle), Q_ARG(int, middle));
    return ms;
  }
  double timed(const std::function<void()>& step) {
    const int before = documentOf(edit)->characterCount();
    QElapsedTimer clock;
    clock.start();
    step();
    bench::frameWhere(window.get(), [&] { return documentOf(edit)->characterCount() != before; });
    return double(clock.nsecsElapsed()) / 1e6;
  }
};

// The page the edits run on, kept from one step to the next of the same body and view.
std::unique_ptr<EditorPage> page;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Three seconds in a blocking event loop; the process's CPU over them (all threads) as the
// counter `idle_cpu_percent`. The seconds.
double idleSeconds(benchmark::State& state) {
  const double before = cpuSeconds();
  QElapsedTimer quiet;
  profile(true);
  quiet.start();
  QEventLoop idle;
  QTimer::singleShot(3000, &idle, &QEventLoop::quit);
  idle.exec();
  const double seconds = double(quiet.nsecsElapsed()) / 1e9;
  profile(false);
  state.counters["idle_cpu_percent"] = (cpuSeconds() - before) / seconds * 100.0;
  return seconds;
}

void BM_OpenPage(benchmark::State& state) {
  const Body kind = Body(state.range(0));
  const bool html = state.range(1) != 0;
  for (auto _ : state) {
    EditorPage page;
    state.SetIterationTime(page.open(kind, html) / 1000.0);
  }
  state.SetLabel(std::string(bodyName(kind)) + (html ? "/html" : "/visual"));
  state.counters["characters"] = double(body(kind).size());
}

const char* fontName(bool sourceFont) { return sourceFont ? "/source_font" : ""; }

void BM_OpenBareField(benchmark::State& state) {
  const Body kind = Body(state.range(0));
  const bool sourceFont = state.range(1) != 0;
  for (auto _ : state) {
    BareField peer;
    state.SetIterationTime(peer.open(kind, sourceFont) / 1000.0);
  }
  state.SetLabel(std::string(bodyName(kind)) + fontName(sourceFont));
}

// The edits, one page per body and view: a key, a deletion, "<", undo, bold from the toolbar,
// the view switch there and back; then the idle CPU.
void BM_PageEdits(benchmark::State& state) {
  const Body kind = Body(state.range(0));
  const bool html = state.range(1) != 0;
  const int step = int(state.range(2));
  static int opened = -1;
  const int key = int(state.range(0)) * 2 + (html ? 1 : 0);
  if (opened != key) {
    page.reset();
    page = std::make_unique<EditorPage>();
    page->open(kind, html);
    opened = key;
  }
  QQuickWindow* window = page->window();
  for (auto _ : state) {
    double ms = 0;
    switch (step) {
      case 0:
        ms = page->timed([&] { press(window, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); });
        break;
      case 1:
        ms = page->timed([&] { press(window, Qt::Key_Backspace); });
        break;
      case 2:
        ms = page->timed([&] { press(window, Qt::Key_Less, Qt::ShiftModifier, QStringLiteral("<")); });
        break;
      case 3:
        page->timed([&] { press(window, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")); });
        page->settle();
        ms = page->timed([&] { press(window, Qt::Key_Z, Qt::ControlModifier); });
        break;
      case 4:
        ms = page->timed([&] { page->tools->run(QStringLiteral("bold")); });
        page->settle();
        page->editor->undoEdit(false);
        break;
      case 5: {
        QElapsedTimer clock;
        clock.start();
        page->editor->setHtmlMode(!html);
        page->app->frameWhere([&] { return page->ready(); });
        ms = double(clock.nsecsElapsed()) / 1e6;
        page->editor->setHtmlMode(html);
        page->app->frameWhere([&] { return page->ready(); });
        page->field()->forceActiveFocus();
        break;
      }
      case 7: {
        // The caret blinking in the focused field, nothing else to do: idle seconds in the event
        // loop as the application runs it.
        page->field()->forceActiveFocus();
        // What the steps before left (the preview of the body on a worker, the draft's save) is
        // over first.
        for (int second = 0; second < 3 || page->editor->autosavePending(); ++second) page->settle();
        ms = idleSeconds(state) * 1000.0;
        break;
      }
      default: {
        // The body filled to the limit, a key refused there, then idle seconds in the event
        // loop as the application runs it (blocking until something is due).
        const QString content = page->editor->content();
        if (content.size() < post_editor::maxBody)
          page->editor->applyEdit(
              BodyEdit{content + QString(post_editor::maxBody - content.size(), u'字'), 0, 0});
        page->settle();
        page->field()->forceActiveFocus();
        press(window, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        page->app->frameWhere([] { return true; });
        ms = idleSeconds(state) * 1000.0;
        state.counters["characters_after_key"] = double(page->editor->content().size());
      }
    }
    state.SetIterationTime(ms / 1000.0);
    if (step != 5 && step < 6) page->settle();
  }
  static const char* steps[] = {"key",          "delete",      "less_than", "undo",
                                "toolbar_bold", "switch_view", "idle",      "idle_caret"};
  state.SetLabel(std::string(bodyName(kind)) + (html ? "/html/" : "/visual/") + steps[step]);
}

// The peer's edits, as the page's: a key, a deletion, "<", and undo (the field's own).
void BM_BareFieldEdits(benchmark::State& state) {
  const Body kind = Body(state.range(0));
  const int step = int(state.range(1));
  const bool sourceFont = state.range(2) != 0;
  BareField peer;
  peer.open(kind, sourceFont);
  QQuickWindow* window = peer.window.get();
  for (auto _ : state) {
    double ms = 0;
    switch (step) {
      case 0:
        ms = peer.timed([&] { press(window, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); });
        break;
      case 1:
        ms = peer.timed([&] { press(window, Qt::Key_Backspace); });
        break;
      case 2:
        ms = peer.timed([&] { press(window, Qt::Key_Less, Qt::ShiftModifier, QStringLiteral("<")); });
        break;
      default:
        peer.timed([&] { press(window, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")); });
        ms = peer.timed([&] { press(window, Qt::Key_Z, Qt::ControlModifier); });
    }
    state.SetIterationTime(ms / 1000.0);
  }
  static const char* steps[] = {"key", "delete", "less_than", "undo"};
  state.SetLabel(std::string(bodyName(kind)) + "/" + steps[step] + fontName(sourceFont));
}

// The peer at rest: the focused field with its caret blinking, three idle seconds.
void BM_BareFieldIdle(benchmark::State& state) {
  const Body kind = Body(state.range(0));
  BareField peer;
  peer.open(kind);
  // The caret blinks only in the window that has the focus, and draws only where it is in view:
  // the view is scrolled to it, as the page's field scrolls to its caret.
  peer.window->requestActivate();
  peer.edit->forceActiveFocus();
  const QRectF caret = peer.edit->property("cursorRectangle").toRectF();
  peer.root->setProperty("contentY", std::max(0.0, caret.y() - 300));
  bench::frameWhere(peer.window.get(), [&] { return peer.edit->property("cursorVisible").toBool(); });
  for (auto _ : state) state.SetIterationTime(idleSeconds(state));
  state.SetLabel(std::string(bodyName(kind)) + "/idle_caret");
}

void pageEditArguments(benchmark::internal::Benchmark* b) {
  for (int kind : {0, 1})
    for (int html : {0, 1})
      for (int step : {0, 1, 2, 3, 4, 5, 7, 6}) b->Args({kind, html, step});
}

}  // namespace

BENCHMARK(BM_OpenBareField)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_OpenPage)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_BareFieldEdits)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_BareFieldIdle)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageEdits)
    ->Apply(pageEditArguments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
  return bench::windowedMain(
      argc, argv, [] { QGuiApplication::setFont(Theme::applicationFont()); }, [] { page.reset(); });
}
