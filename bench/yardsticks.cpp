/*
 * Measures two references on the same streams: a bare reading loop in this process, and one ffmpeg
 * process for each camera. Both start every stream and wait until data arrives before they make
 * the CpuMeter, so the cost of connecting stays out of the result. The loop is charged to this
 * process, the copies to the pids of the children.
 */
#include "bench/yardsticks.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <list>
#include <stdexcept>
#include <thread>

#include "support/loopback.h"
#include "util/numbers.h"
#include "util/unique_fd.h"

namespace tolvik::bench {
namespace {

using namespace std::chrono_literals;

// More than all the RTSP answers: video is flowing.
constexpr size_t kFlowingBytes = 4096;

// The replay server needs no more than a PLAY.
UniqueFd Play(const test::CameraFleet& fleet, int camera) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in server{.sin_family = AF_INET,
                           .sin_port = htons(fleet.rtsp_port()),
                           .sin_addr = {htonl(INADDR_LOOPBACK)}};
  const std::string request = "PLAY " + fleet.StreamUrl(camera) + " RTSP/1.0\r\nCSeq: 1\r\n\r\n";
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 ||
      !test::SendAll(socket.get(), request)) {
    throw std::runtime_error("the floor cannot reach camera " + std::to_string(camera));
  }
  return socket;
}

// The three vectors share one index for each camera. The constructor only connects and sends; the
// byte counts grow in RunPass alone.
class Floor {
 public:
  Floor(const test::CameraFleet& fleet, int cameras) : received_(cameras) {
    for (int camera = 1; camera <= cameras; ++camera) {
      // watched_ holds the bare descriptor number, while sockets_ owns it and must live as long.
      watched_.push_back({sockets_.emplace_back(Play(fleet, camera)).get(), POLLIN});
    }
  }

  // The slowest stream decides. There must be at least one camera, since an empty range has no
  // minimum.
  bool AllFlowing() const { return std::ranges::min(received_) > kFlowingBytes; }

  void RunPass() {
    // The pause lets data gather, so that one read can take what several packets brought.
    SleepFor(10ms);
    ::poll(watched_.data(), watched_.size(), 1000);
    for (size_t i = 0; i < watched_.size(); ++i) {
      // The sockets block, so reading one that has nothing would hold up all the others.
      if (watched_[i].revents == 0) continue;
      const ssize_t count = ::read(watched_[i].fd, buffer_.data(), buffer_.size());
      // An error or a hang-up also sets revents; the read then gives 0 or -1 and ends the
      // measurement.
      if (count <= 0) throw std::runtime_error("the floor lost a stream");
      received_[i] += count;
    }
  }

 private:
  std::vector<UniqueFd> sockets_;
  std::vector<pollfd> watched_;
  std::vector<size_t> received_;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

// From its latest progress line.
int FramesCopied(const test::Subprocess& ffmpeg) {
  constexpr std::string_view kLabel = "frame=";
  const std::string progress = ffmpeg.Errors();
  const size_t label = progress.rfind(kLabel);
  // ffmpeg keeps reporting on its error output, so the last label has the newest count. Before the
  // first report the count is 0.
  return label == std::string::npos ? 0 : DecimalOrZero(progress.substr(label + kLabel.size()));
}

void AwaitProgress(const std::list<test::Subprocess>& ffmpegs) {
  std::vector<int> before;
  // All the counts are read before the first wait, so the processes make progress side by side.
  for (const test::Subprocess& ffmpeg : ffmpegs) before.push_back(FramesCopied(ffmpeg));
  for (auto frames = before.begin(); const test::Subprocess& ffmpeg : ffmpegs) {
    // A count of 100 must reach at least 102.
    if (!test::WaitUntil([&] { return FramesCopied(ffmpeg) > *frames + 1; })) {
      throw std::runtime_error("ffmpeg gets no frames:\n" + ffmpeg.Errors());
    }
    ++frames;
  }
}

}  // namespace

double MeasureFloor(const test::CameraFleet& fleet, int cameras, Seconds window) {
  Floor floor(fleet, cameras);
  // The condition does the reading itself: without a pass in it, no count would ever grow.
  const auto flowing = [&] {
    floor.RunPass();
    return floor.AllFlowing();
  };
  if (!test::WaitUntil(flowing)) throw std::runtime_error("the floor gets no frames");

  const CpuMeter meter({::getpid()});
  // The last pass can run beyond the end. Cores() divides by the time that really went by, so the
  // result still holds.
  for (const auto end = MonotonicNow() + window; MonotonicNow() < end;) floor.RunPass();
  return meter.Cores();
}

double MeasureFfmpeg(const test::CameraFleet& fleet, int cameras, Seconds window) {
  std::list<test::Subprocess> ffmpegs;
  std::vector<pid_t> processes;
  for (int camera = 1; camera <= cameras; ++camera) {
    const std::vector<std::string> command = {"ffmpeg", "-nostdin", "-rtsp_transport",
                                              "tcp",    "-i",       fleet.StreamUrl(camera),
                                              "-c",     "copy",     "-f",
                                              "null",   "-"};
    processes.push_back(ffmpegs.emplace_back(command).pid());
  }
  AwaitProgress(ffmpegs);

  const CpuMeter meter(processes);
  std::this_thread::sleep_for(window);
  // Read before the second wait for progress, which would otherwise lengthen the measured time.
  const double cores = meter.Cores();
  AwaitProgress(ffmpegs);  // one that had died would have looked cheap
  return cores;
}

}  // namespace tolvik::bench
