// App's entry: the engine calls lyrano_app_main once with the host's arguments and messenger.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include "core/diagnostics/diagnostic_store.h"
#include "core/diagnostics/error_hooks.h"
#include "core/diagnostics/self_check.h"
#include "core/diagnostics/zone.h"
#include "core/media/media_cache.h"
#include "core/messages/private_records.h"
#include "core/net/host_link.h"
#include "core/net/platform.h"
#include "core/net/trusted_roots.h"
#include "core/state/app_state.h"
#include "core/submission/source_services.h"
#include "core/updates/patch_updates.h"
#include "engine/project.h"
#include "entry.h"
#include "look/font_preload.h"
#include "look/theme.h"
#include "ui/page_feedback.h"
#include "ui/qt_texts.h"

namespace entry {

Mode chooseMode(const QStringList& args) {
  if (args.size() == 2) {
    static const std::pair<const char*, Mode::Kind> twoArgument[] = {
        {"--video-stream-self-check", Mode::Kind::VideoStreamCheck},
        {"--video-preview-self-check", Mode::Kind::VideoPreviewCheck},
        {"--image-self-check", Mode::Kind::ImageCheck},
        {"--video-self-check", Mode::Kind::VideoCheck},
    };
    for (const auto& [flag, kind] : twoArgument) {
      if (args[0] == QLatin1String(flag)) return {kind, args[1], false, false};
    }
  }
  if (args.contains(QStringLiteral("--self-check"))) {
    return {Mode::Kind::SelfCheck,
            {},
            args.contains(QStringLiteral("--download-patch")),
            args.contains(QStringLiteral("--offline"))};
  }
  return {};
}

namespace {
// What logout forgets besides the sessions: the in-memory chat images, and the unsent private
// drafts of every conversation, so that no text of one account reaches the next.
void forgetAccountMemory() {
  MediaCache::clear();
  private_messages::clearPrivateDrafts();
}
}  // namespace

AppState* makeProcessState(QQuickView* view) {
  // The state goes with the view, which the engine tears down while its messenger still exists:
  // reads still in flight end in the state's destructor, and whatever their coroutines then send
  // to the host must find the messenger whole. (A child of the application would outlive it.)
  auto* state = new AppState(view);
  state->onLogout = forgetAccountMemory;
  AppState::setInstance(state);
  // The newest settings reach the disk before the process ends.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, state, &AppState::flush);
  return state;
}

namespace {

QUrl rootView() { return QUrl(QStringLiteral("qrc:/Lyrano/App/Main.qml")); }

// The root's QML is compiled on the engine's loader thread while this thread opens the window and
// reads the remembered session; resumes once it has compiled (or failed to), false when the view
// it belongs to has gone meanwhile.
QCoro::Task<bool> compiled(QPointer<QQmlComponent> component) {
  while (component && component->isLoading()) co_await qCoro(component.data(), &QQmlComponent::statusChanged);
  co_return !component.isNull();
}

QCoro::Task<> startClient(QQuickView* view) {
  // First: Qt's TLS backend and the deployment's root load on a worker while the window is built.
  http::preloadTrustedRoots();
  font_preload::start();
  error_hooks::install(view->engine());
  shared::showUncaughtFailures();
  qt_texts::install();
  // The compiled root stays in the engine's type cache: the view's own load of it below is quick.
  auto* root = new QQmlComponent(view->engine(), rootView(), QQmlComponent::Asynchronous, view);
  // Every HTTP client of the state is made through the proxy-aware factory, so this comes first.
  try {
    co_await platform::initializePlatform();
  } catch (...) {
    zone::record(std::current_exception(), QStringLiteral("platform-init"));
  }
  zone::detach(error_diagnostics::appDiagnostics().initialize());

  source_services::install();
  AppState* state = makeProcessState(view);
  QGuiApplication::setFont(Theme::applicationFont());
  // The remembered session is read while the root compiles; the root shows the page it leads to.
  zone::detach(state->initialize());
  // Once the state is read, this thread would wait idle for the root's compile: it makes the font
  // engines of the first page meanwhile, which the root's build would otherwise open one by one.
  QPointer<QQmlComponent> compiling(root);
  font_preload::warmThisThread(
      view, [compiling] { return compiling && compiling->isLoading(); },
      [state] { return !state->loading(); });
  if (!co_await compiled(root)) co_return;
  view->setSource(rootView());
  delete root;
  // The first page is built: the window draws it now, not after the idle wait with which Qt
  // answers the update the build asked for (QT_QPA_UPDATE_IDLE_TIME, 5 ms with nothing to do).
  QEvent drawNow(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(view, &drawNow);
}

QCoro::Task<> start(const engine::EntryContext* context) {
  const Mode mode = chooseMode(context->arguments);
  QQuickView* view = context->view;
  switch (mode.kind) {
    case Mode::Kind::VideoStreamCheck:
      co_await video_diagnostics::runVideoPreviewCheck(mode.target, view, true);
      break;
    case Mode::Kind::VideoPreviewCheck:
      co_await video_diagnostics::runVideoPreviewCheck(mode.target, view, false);
      break;
    case Mode::Kind::ImageCheck:
      co_await image_diagnostics::runImageSelfCheck(mode.target, view);
      break;
    case Mode::Kind::VideoCheck:
      co_await video_diagnostics::runVideoSelfCheck(mode.target, view);
      break;
    case Mode::Kind::SelfCheck:
      co_await diagnostics::runSelfCheck(mode.downloadPatch, mode.offline);
      break;
    case Mode::Kind::Normal:
      co_await startClient(view);
      break;
  }
}

}  // namespace
}  // namespace entry

extern "C" __attribute__((visibility("default"))) void lyrano_app_main(const engine::EntryContext* context) {
  host_link::setMessenger(context->messenger);
  engine_patches::setLoaded(context->loadedPatch, context->patchNote);
  zone::detach(entry::start(context));
}
