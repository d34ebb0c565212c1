// libmpv is opened when the first player is made (lazy_library.h): it brings some 230 libraries
// (FFmpeg, Vulkan, PipeWire, Lua …) that would otherwise be mapped and relocated before the first
// frame of every start, video or not. Without it the calls fail the way libmpv fails (no handle, an
// error code), so no player starts.
#include <mpv/client.h>
#include <mpv/render.h>

#include "core/media/lazy_library.h"

namespace {

// The first forwarded call opens the library, and the static keeps the result, null included. A
// failed load is therefore warned about once and not retried until the process restarts.
// Initialisation of a local static is thread-safe, so simultaneous first calls open it once.
void* mpv() {
  static void* const library = lazy_library::open(LYRANO_MPV_SONAME, "video");
  return library;
}

// The fallback of the forwarders that return an int status. libmpv's error codes are negative, so
// callers testing for a result below 0 take their usual failure path.
constexpr int kUnavailable = MPV_ERROR_GENERIC;
// mpv_wait_event never returns null, and callers read event_id from its result straight away. This
// zeroed event has static storage, so the pointer stays valid, and its type ends a loop that
// drains events. The fallback returns at once without waiting for the timeout.
mpv_event noEvent{};  // MPV_EVENT_NONE

}  // namespace

// Each line below defines a function with libmpv's own name, so callers use the normal API. On its
// first call it looks up the real symbol through the library handle, which does not find the
// forwarder itself, and keeps the pointer. A symbol missing from an opened library affects that
// one function: it returns its fallback, while the void forwarders do nothing. Parameters and
// arguments must be listed in the same order.
LYRANO_LAZY_FORWARD(mpv, mpv_handle*, mpv_create, (void), (), nullptr)
LYRANO_LAZY_FORWARD(mpv, mpv_handle*, mpv_create_client, (mpv_handle * ctx, const char* name), (ctx, name),
                    nullptr)
LYRANO_LAZY_FORWARD_VOID(mpv, mpv_destroy, (mpv_handle * ctx), (ctx))
LYRANO_LAZY_FORWARD(mpv, int, mpv_initialize, (mpv_handle * ctx), (ctx), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, const char*, mpv_error_string, (int error), (error), "libmpv is not available")
LYRANO_LAZY_FORWARD(mpv, int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_command_async, (mpv_handle * ctx, uint64_t reply, const char** args),
                    (ctx, reply, args), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_observe_property,
                    (mpv_handle * ctx, uint64_t reply, const char* name, mpv_format format),
                    (ctx, reply, name, format), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_request_log_messages, (mpv_handle * ctx, const char* level), (ctx, level),
                    kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_set_option,
                    (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                    (ctx, name, format, data), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),
                    (ctx, name, data), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_set_property,
                    (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                    (ctx, name, format, data), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data),
                    (ctx, name, data), kUnavailable)
LYRANO_LAZY_FORWARD_VOID(mpv, mpv_set_wakeup_callback,
                         (mpv_handle * ctx, void (*callback)(void*), void* data), (ctx, callback, data))
LYRANO_LAZY_FORWARD(mpv, mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout),
                    &noEvent)
LYRANO_LAZY_FORWARD(mpv, int, mpv_render_context_create,
                    (mpv_render_context * *result, mpv_handle* ctx, mpv_render_param* params),
                    (result, ctx, params), kUnavailable)
LYRANO_LAZY_FORWARD_VOID(mpv, mpv_render_context_free, (mpv_render_context * ctx), (ctx))
LYRANO_LAZY_FORWARD(mpv, int, mpv_render_context_get_info, (mpv_render_context * ctx, mpv_render_param param),
                    (ctx, param), kUnavailable)
LYRANO_LAZY_FORWARD(mpv, int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param* params),
                    (ctx, params), kUnavailable)
LYRANO_LAZY_FORWARD_VOID(mpv, mpv_render_context_set_update_callback,
                         (mpv_render_context * ctx, mpv_render_update_fn callback, void* data),
                         (ctx, callback, data))
LYRANO_LAZY_FORWARD(mpv, uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)
