// libmpv is loaded when the first player is made, not when the client starts: it brings some 230
// libraries (FFmpeg, Vulkan, PipeWire, Lua …), and linked directly the dynamic loader would map and
// relocate all of them before the first frame of every start, video or not. The functions the
// client calls are defined here with libmpv's own declarations and forward to the loaded library;
// without it they fail the way libmpv fails (no handle, an error code), so no player starts.
#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <QtGlobal>

namespace {

void* library() {
  static void* const handle = [] {
    void* h = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!h) qWarning("video: libmpv could not be loaded (%s)", dlerror());
    return h;
  }();
  return handle;
}

template <typename Function>
Function resolve(Function, const char* name) {
  void* h = library();
  return h ? reinterpret_cast<Function>(dlsym(h, name)) : nullptr;
}

constexpr int kUnavailable = MPV_ERROR_GENERIC;
mpv_event noEvent{};  // MPV_EVENT_NONE

}  // namespace

// Each definition checks itself against libmpv's declaration of the same name.
#define LYRANO_MPV_FORWARD(result, name, parameters, arguments, fallback) \
  extern "C" result name parameters {                                     \
    static const auto real = resolve(&name, #name);                       \
    if (!real) return fallback;                                           \
    return real arguments;                                                \
  }
#define LYRANO_MPV_FORWARD_VOID(name, parameters, arguments) \
  extern "C" void name parameters {                          \
    static const auto real = resolve(&name, #name);          \
    if (real) real arguments;                                \
  }

LYRANO_MPV_FORWARD(mpv_handle*, mpv_create, (void), (), nullptr)
LYRANO_MPV_FORWARD(mpv_handle*, mpv_create_client, (mpv_handle * ctx, const char* name), (ctx, name), nullptr)
LYRANO_MPV_FORWARD_VOID(mpv_destroy, (mpv_handle * ctx), (ctx))
LYRANO_MPV_FORWARD(int, mpv_initialize, (mpv_handle * ctx), (ctx), kUnavailable)
LYRANO_MPV_FORWARD(const char*, mpv_error_string, (int error), (error), "libmpv is not available")
LYRANO_MPV_FORWARD(int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args), kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_command_async, (mpv_handle * ctx, uint64_t reply, const char** args),
                   (ctx, reply, args), kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_observe_property,
                   (mpv_handle * ctx, uint64_t reply, const char* name, mpv_format format),
                   (ctx, reply, name, format), kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_request_log_messages, (mpv_handle * ctx, const char* level), (ctx, level),
                   kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_set_option, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                   (ctx, name, format, data), kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),
                   (ctx, name, data), kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                   (ctx, name, format, data), kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data),
                   (ctx, name, data), kUnavailable)
LYRANO_MPV_FORWARD_VOID(mpv_set_wakeup_callback, (mpv_handle * ctx, void (*callback)(void*), void* data),
                        (ctx, callback, data))
LYRANO_MPV_FORWARD(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout), &noEvent)
LYRANO_MPV_FORWARD(int, mpv_render_context_create,
                   (mpv_render_context * *result, mpv_handle* ctx, mpv_render_param* params),
                   (result, ctx, params), kUnavailable)
LYRANO_MPV_FORWARD_VOID(mpv_render_context_free, (mpv_render_context * ctx), (ctx))
LYRANO_MPV_FORWARD(int, mpv_render_context_get_info, (mpv_render_context * ctx, mpv_render_param param),
                   (ctx, param), kUnavailable)
LYRANO_MPV_FORWARD(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param* params),
                   (ctx, params), kUnavailable)
LYRANO_MPV_FORWARD_VOID(mpv_render_context_set_update_callback,
                        (mpv_render_context * ctx, mpv_render_update_fn callback, void* data),
                        (ctx, callback, data))
LYRANO_MPV_FORWARD(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)
