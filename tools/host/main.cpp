// tolvik-host: a test bench that stands in for a video-management server.

#include <poll.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>

#include "tools/host/console.h"
#include "tools/host/document_source.h"
#include "tools/host/loaded_library.h"
#include "tools/host/monitor.h"
#include "tools/host/options.h"
#include "util/clock.h"
#include "util/unique_fd.h"
#include "util/xml_document.h"

namespace tolvik::testbench {
namespace {

using std::chrono::milliseconds;

// Readable after Ctrl-C or a request to end. To be made before any other thread exists, so that
// none of them takes the signal.
UniqueFd WatchStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return UniqueFd(::signalfd(-1, &signals, SFD_CLOEXEC));
}

std::string CameraConfiguration(const Options& options, const CameraDefaults& defaults) {
  XmlDocument document;
  TiXmlElement& devices =
      AddElement(AddElement(document, "Ostra", {{"Delta", 1}}), "Devices", {{"ID", kModuleId}});
  int number = 0;
  for (const CameraOption& camera : options.cameras) {
    AddElement(devices, "Device",
               {{"Number", ++number},
                {"Enabled", 1},
                {"ipAddress", camera.address},
                {"Port", camera.port ? std::to_string(*camera.port) : defaults.port},
                {"username", camera.user.value_or(defaults.user)},
                {"password", options.password.value_or(defaults.password)}});
  }
  return document.PrintCompact();
}

void PassOn(const std::string& text, RunningPlugin& plugin) {
  XmlDocument document;
  const bool readable = document.ParseText(text);
  const TiXmlElement* root = document.RootElement();
  const bool configures = root && root->Attribute("Delta");
  // Text that does not parse is not shown: there is no telling where in it a password stands.
  PrintLine(configures ? "configure" : "command",
            readable && root ? OutlineChildren(*root) : "(not well-formed)");
  if (!(configures ? plugin.Configure(text) : plugin.Command(text))) {
    PrintLine("plug-in", "refused the document");
  }
}

// Until the time is up or a signal comes.
void Serve(const Options& options, int stop_signals, DocumentSource& documents,
           RunningPlugin& plugin, Monitor& monitor) {
  const auto from_now = [](Options::Seconds span) {
    return MonotonicNow() + std::chrono::round<milliseconds>(span);
  };
  const MonotonicTime end = options.run_time ? from_now(*options.run_time) : MonotonicTime::max();
  MonotonicTime next_status = from_now(options.status_interval);

  while (MonotonicNow() < end) {
    const auto wait = std::chrono::ceil<milliseconds>(std::min(end, next_status) - MonotonicNow());
    pollfd watched[] = {{stop_signals, POLLIN}, {documents.fd(), POLLIN}};
    ::poll(watched, std::size(watched), std::clamp<int64_t>(wait.count(), 0, INT32_MAX));
    if (watched[0].revents != 0) return;
    if (watched[1].revents != 0) {
      for (const std::string& text : documents.Read()) PassOn(text, plugin);
    }
    if (MonotonicNow() >= next_status) {
      monitor.PrintStatus();
      next_status = from_now(options.status_interval);
    }
  }
}

void Run(const Options& options) {
  const UniqueFd stop_signals = WatchStopSignals();
  DocumentSource documents(options.documents);
  Monitor monitor(options);
  RunningPlugin plugin(options.library, [&](const auto& record) { monitor.Take(record); });
  if (!options.cameras.empty()) plugin.Configure(CameraConfiguration(options, monitor.defaults()));
  Serve(options, stop_signals.get(), documents, plugin, monitor);
  plugin.Stop();
  monitor.Finish();
}

}  // namespace
}  // namespace tolvik::testbench

int main(int argc, char** argv) {
  try {
    if (const auto options = tolvik::testbench::ParseOptions(argc, argv)) {
      tolvik::testbench::Run(*options);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tolvik-host: %s\n", error.what());
    return 1;
  }
}
