// Owners for GLib's objects, and its signals and timers as C++ functions.
#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tolvik::sim {

// The function is part of the type, so the deleter stores nothing and the owner is as small as a
// bare pointer.
template <auto Free>
struct Freeing {
  void operator()(auto* pointer) const { Free(pointer); }
};

template <typename T, auto Free = g_object_unref>
using Owned = std::unique_ptr<T, Freeing<Free>>;

inline void CancelSource(GSource* source) {
  // Dropping the reference alone would not stop the source, because its context holds another one.
  g_source_destroy(source);
  g_source_unref(source);
}
using AttachedSource = Owned<GSource, CancelSource>;

// Calls `handler` with the signal's own arguments, which must be named as `Arguments`.
template <typename... Arguments, typename Handler>
void OnSignal(gpointer object, const char* signal, Handler handler) {
  // A lambda without captures converts to the plain function pointer that GLib calls. The object
  // comes first and the handler's address last, with the signal's arguments between them.
  void (*call)(gpointer, Arguments..., gpointer) = [](gpointer, Arguments... arguments,
                                                      gpointer data) {
    (*static_cast<Handler*>(data))(arguments...);
  };
  // The handler lives on the heap until GLib drops the connection, at the latest with the object,
  // so whatever it refers to must last as long.
  g_signal_connect_data(
      object, signal, G_CALLBACK(call), new Handler(std::move(handler)),
      [](gpointer data, GClosure*) { std::default_delete<Handler>()(static_cast<Handler*>(data)); },
      GConnectFlags{});
}

// The caller must keep the result, since destroying it cancels the timer. The task runs in the
// thread that runs the context.
inline AttachedSource Every(guint milliseconds, GMainContext* context, std::function<void()> task) {
  using Task = std::function<void()>;
  AttachedSource source(g_timeout_source_new(milliseconds));
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        // Any other answer would end the timer after its first run.
        return G_SOURCE_CONTINUE;
      },
      new Task(std::move(task)),
      [](gpointer data) { std::default_delete<Task>()(static_cast<Task*>(data)); });
  g_source_attach(source.get(), context);
  return source;
}

// Takes over `error`, which may be null.
inline void ThrowIfFailed(GError* error, const std::string& subject) {
  // Owned before the test, so the error is freed after its message has been copied into the
  // exception.
  const Owned<GError, g_error_free> owned(error);
  if (owned) throw std::runtime_error(subject + ": " + owned->message);
}

}  // namespace tolvik::sim
