/*
 * Runs a GStreamer RTSP server and reports to an observer what its clients do. The constructor
 * sets up login and mounts, connects the signal handlers, opens the socket and starts a thread
 * that accepts clients and ticks. Handlers on the server, its clients and their media reach the
 * observer and the metadata tracks through one reference-counted object with one mutex. The
 * destructor stops the thread first, then the reports, then the clients, and removes the sessions
 * last.
 */
#include "tools/camera/rtsp/rtsp_server.h"

#include <sys/socket.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "tools/camera/rtsp/glib.h"
#include "tools/camera/rtsp/gst_rtsp.h"
#include "tools/camera/rtsp/metadata_track.h"
#include "tools/camera/rtsp/payloader_fixes.h"
#include "tools/camera/rtsp/rtsp_setup.h"
#include "util/numbers.h"

// GLib abandons its first table of names when it outgrows it. LeakSanitizer cannot unwind through
// GLib, so the allocator is all that there is to name. The plug-in never calls it.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {
  return "leak:^g_malloc$";
}

namespace tolvik::sim {
namespace {

// One repeated message goes out per track and tick, so a list of three comes round every 300 ms.
constexpr guint kTickMilliseconds = 100;
constexpr const char* kSocketKey = "tolvik-socket";

std::string BytesOf(GstBuffer* buffer) {
  std::string bytes(gst_buffer_get_size(buffer), '\0');
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  return bytes;
}

// Rebuilds the text from the parsed request: request line, headers and the blank line after them,
// without any body. The status comes from the answer, so this has to wait until there is one.
RtspEvent DescribeRequest(const GstRTSPContext& context, const GstRTSPMessage& answer) {
  const auto& request = context.request->type_data.request;
  const char* method = gst_rtsp_method_as_text(request.method);
  RtspEvent event{.kind = RtspEvent::kRequest,
                  .method = method ? method : "",
                  .status = answer.type_data.response.code,
                  .tunnelled = gst_rtsp_connection_is_tunneled(context.conn) != FALSE};
  GString* headers = g_string_new("");
  gst_rtsp_message_append_headers(context.request, headers);
  event.bytes = event.method + " " + request.uri + " RTSP/1.0\r\n" + headers->str + "\r\n";
  g_string_free(headers, TRUE);
  return event;
}

// Empty when the pipeline has no element of that name. WatchMedia relies on this to end its loop
// and to tell whether there is a back channel.
Owned<GstElement> FindElement(GstRTSPMedia* media, const std::string& name) {
  const Owned<GstElement> bin(gst_rtsp_media_get_element(media));
  return Owned<GstElement>(gst_bin_get_by_name(GST_BIN(bin.get()), name.c_str()));
}

// Only the socket is touched: the clients' own thread sees that and winds them up. False when there
// are none left.
bool HangUpOnClients(GstRTSPServer* server) {
  // Without a filter function this lists every client, each with a reference that keeps it valid
  // during the loop and is dropped with the list.
  GList* clients = gst_rtsp_server_client_filter(server, nullptr, nullptr);
  for (const GList* each = clients; each; each = each->next) {
    g_socket_shutdown(G_SOCKET(g_object_get_data(G_OBJECT(each->data), kSocketKey)), TRUE, TRUE,
                      nullptr);
  }
  const bool any = clients != nullptr;
  g_list_free_full(clients, g_object_unref);
  return any;
}

// What the pipelines' threads use. A pipeline winds down by itself and can outlive the server.
class Shared {
 public:
  explicit Shared(RtspServer::Observer observer) : observer_(std::move(observer)) {}

  // The observer runs with the mutex held, which is what keeps its calls one at a time. So it must
  // not call PushMetadata or RepeatMetadata, which take the same non-recursive mutex.
  void Report(const RtspEvent& event) {
    const std::lock_guard lock(mutex_);
    if (observer_) observer_(event);
  }
  void AddTrack(GstRTSPMedia* media, MetadataTrack track) {
    const std::lock_guard lock(mutex_);
    // Once Repeat was called, its messages take the place of the mount's own for later clients
    // too.
    if (!repeated_.empty()) track.SetRepeated(repeated_);
    tracks_.emplace(media, std::move(track));
  }
  void Repeat(const std::vector<std::string>& messages) {
    const std::lock_guard lock(mutex_);
    repeated_ = messages;
    for (auto& [media, track] : tracks_) track.SetRepeated(messages);
  }
  void RemoveTrack(GstRTSPMedia* media) {
    const std::lock_guard lock(mutex_);
    tracks_.erase(media);
  }
  // The lock spans the whole action, so a track cannot be removed in the middle of it, and a tick
  // cannot put a packet between those of a long message.
  void ForEachTrack(const std::function<void(MetadataTrack&)>& action) {
    const std::lock_guard lock(mutex_);
    for (auto& [media, track] : tracks_) action(track);
  }
  // Waits for a call in progress. After that the observer is not called again, even by a pipeline
  // that still holds this object.
  void StopReporting() {
    const std::lock_guard lock(mutex_);
    observer_ = nullptr;
  }

 private:
  std::mutex mutex_;
  RtspServer::Observer observer_;
  std::map<GstRTSPMedia*, MetadataTrack> tracks_;
  std::vector<std::string> repeated_;
};

void WatchRtcp(GstRTSPMedia* media, const std::shared_ptr<Shared>& shared) {
  for (guint i = 0; i < gst_rtsp_media_n_streams(media); ++i) {
    const Owned<GObject> session(
        gst_rtsp_stream_get_rtpsession(gst_rtsp_media_get_stream(media, i)));
    if (!session) continue;
    OnSignal<GstBuffer*>(session.get(), "on-receiving-rtcp", [shared](GstBuffer* packet) {
      shared->Report({RtspEvent::kRtcp, BytesOf(packet)});
    });
  }
}

void WatchMedia(GstRTSPMedia* media, const RtspMount& mount,
                const std::shared_ptr<Shared>& shared) {
  // Tracks are numbered without gaps, so the first missing name ends the loop: with two tracks it
  // finds pay0 and pay1 and stops at pay2.
  for (size_t track = 0; const auto payloader = FindElement(media, PayloaderName(track)); ++track) {
    FixPayloader(payloader.get());
  }
  // The RTP sessions are there only once the media is prepared. The media is captured as a bare
  // pointer, because a reference held by its own handler would keep it alive.
  OnSignal<>(media, "prepared", [media, shared] { WatchRtcp(media, shared); });
  if (const auto sink = FindElement(media, kBackChannelSink)) {
    OnSignal<GstBuffer*, GstPad*>(sink.get(), "handoff", [shared](GstBuffer* packet, GstPad*) {
      shared->Report({RtspEvent::kBackChannel, BytesOf(packet)});
    });
  }
  if (!mount.metadata.empty()) {
    shared->AddTrack(media, {FindElement(media, MetadataTrack::kSourceName), mount});
    OnSignal<>(media, "unprepared", [media, shared] { shared->RemoveTrack(media); });
  }
}

void WatchClient(GstRTSPClient* client, guint timeout, const std::shared_ptr<Shared>& shared) {
  shared->Report({RtspEvent::kConnected});
  GSocket* socket = gst_rtsp_connection_get_read_socket(gst_rtsp_client_get_connection(client));
  // The client holds a reference to its socket, so HangUpOnClients can use it for as long as the
  // client exists.
  g_object_set_data_full(G_OBJECT(client), kSocketKey, g_object_ref(socket), g_object_unref);
  OnSignal<GstRTSPSession*>(client, "new-session", [timeout](GstRTSPSession* session) {
    gst_rtsp_session_set_timeout(session, timeout);
    // By default GStreamer adds some seconds of grace. With none, a time-out of 60 means 60
    // seconds.
    g_object_set(session, "extra-timeout", 0, nullptr);
  });
  // The answer is the one place that every request passes, whether or not it was let in.
  OnSignal<GstRTSPContext*, GstRTSPMessage*>(
      client, "send-message", [shared](GstRTSPContext* context, GstRTSPMessage* answer) {
        if (context && context->request && answer->type == GST_RTSP_MESSAGE_RESPONSE) {
          shared->Report(DescribeRequest(*context, *answer));
        }
      });
}

}  // namespace

class RtspServer::Impl {
 public:
  // Handlers are connected before Listen, so no client is missed. The thread starts last: an
  // exception after that would destroy a joinable std::thread, which ends the program.
  Impl(const RtspOptions& options, uint16_t port, Observer observer)
      : shared_(std::make_shared<Shared>(std::move(observer))) {
    gst_rtsp_server_set_auth(server_.get(), MakeAuth(options).get());
    for (const RtspMount& mount : options.mounts) Mount(mount, options.transports);
    OnSignal<GstRTSPClient*>(server_.get(), "client-connected",
                             [shared = shared_, timeout = options.session_timeout_seconds](
                                 GstRTSPClient* client) { WatchClient(client, timeout, shared); });
    OnSignal<GstRTSPSession*>(
        sessions_.get(), "session-removed",
        [shared = shared_](GstRTSPSession*) { shared->Report({RtspEvent::kSessionEnded}); });
    Listen(port);
    tick_ = Every(kTickMilliseconds, context_.get(), [this] { Tick(); });
    thread_ = std::thread([this] {
      while (!stopping_) g_main_context_iteration(context_.get(), TRUE);
    });
  }

  ~Impl() {
    stopping_ = true;
    // The loop sleeps inside an iteration until a source is due. The wake-up makes it return and
    // see stopping_, even if it comes just before the sleep.
    g_main_context_wakeup(context_.get());
    // Once the thread is gone, no new client is accepted while the present ones are hung up on.
    thread_.join();
    // Closing alone would leave it listening for as long as a child that was just forked holds it.
    ::shutdown(g_socket_get_fd(socket_.get()), SHUT_RDWR);
    shared_->StopReporting();
    // A client may be in the middle of a DESCRIBE, which needs the ticks to finish.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Clients leave on their own thread some time after the shutdown of their socket, so this asks
    // again until the list is empty or ten seconds are over.
    while (HangUpOnClients(server_.get()) && std::chrono::steady_clock::now() < limit) {
      // Nothing else ticks any more. Here it happens about every 2 ms instead of every 100.
      Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    gst_rtsp_session_pool_filter(
        sessions_.get(), [](auto*, auto*, gpointer) { return GST_RTSP_FILTER_REMOVE; }, nullptr);
  }

  uint16_t port() const { return port_; }
  Shared& shared() { return *shared_; }

 private:
  void Mount(const RtspMount& mount, RtspTransports transports) {
    Owned<GstRTSPMediaFactory> factory = MakeFactory(mount, transports);
    // The handler needs its own copy of the mount, as media are built when clients ask, after the
    // constructor has returned.
    OnSignal<GstRTSPMedia*>(
        factory.get(), "media-configure",
        [mount, shared = shared_](GstRTSPMedia* media) { WatchMedia(media, mount, shared); });
    const Owned<GstRTSPMountPoints> points(gst_rtsp_server_get_mount_points(server_.get()));
    gst_rtsp_mount_points_add_factory(points.get(), mount.path.c_str(), factory.release());
  }

  void Listen(uint16_t port) {
    gst_rtsp_server_set_address(server_.get(), "127.0.0.1");
    gst_rtsp_server_set_service(server_.get(), std::to_string(port).c_str());
    gst_rtsp_server_set_backlog(server_.get(), SOMAXCONN);
    GError* error = nullptr;
    socket_.reset(gst_rtsp_server_create_socket(server_.get(), nullptr, &error));
    ThrowIfFailed(error, "RTSP port " + std::to_string(port));
    port_ = DecimalOrZero(Owned<gchar, g_free>(gst_rtsp_server_get_service(server_.get())).get());

    listener_.reset(g_socket_create_source(socket_.get(), G_IO_IN, nullptr));
    g_source_set_callback(listener_.get(), G_SOURCE_FUNC(gst_rtsp_server_io_func), server_.get(),
                          nullptr);
    g_source_attach(listener_.get(), context_.get());
  }

  void Tick() {
    shared_->ForEachTrack(&MetadataTrack::PushRepeated);
    // This is what ends sessions that have timed out, and their removal sets off the kSessionEnded
    // report.
    gst_rtsp_session_pool_cleanup(sessions_.get());
  }

  const std::shared_ptr<Shared> shared_;
  const Owned<GMainContext, g_main_context_unref> context_{g_main_context_new()};
  const Owned<GstRTSPServer> server_{gst_rtsp_onvif_server_new()};
  const Owned<GstRTSPSessionPool> sessions_{gst_rtsp_server_get_session_pool(server_.get())};
  Owned<GSocket> socket_;
  AttachedSource listener_;
  AttachedSource tick_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

RtspServer::RtspServer(const RtspOptions& options, uint16_t port, Observer observer) {
  // Must come before Impl is built, whose member initializers already create GStreamer objects.
  gst_init(nullptr, nullptr);
  impl_ = std::make_unique<Impl>(options, port, std::move(observer));
}

RtspServer::~RtspServer() = default;

uint16_t RtspServer::port() const { return impl_->port(); }

void RtspServer::PushMetadata(const std::string& message) {
  impl_->shared().ForEachTrack([&](MetadataTrack& track) { track.Push(message); });
}

void RtspServer::RepeatMetadata(const std::vector<std::string>& messages) {
  impl_->shared().Repeat(messages);
}

}  // namespace tolvik::sim
