#include "camera/streams/audio_output.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <utility>

#include "camera/cgi/parameters.h"
#include "camera/streams/audio_format.h"
#include "host/host_link.h"
#include "host/log.h"
#include "host/sockets.h"
#include "util/clock.h"
#include "util/text.h"

namespace tolvik {
namespace {

constexpr int kSampleRate = 8000;
constexpr int kBufferSamples = 1000;

constexpr uint32_t kRetryMs = 10'000;
constexpr uint32_t kIdleMs = 10'000;
constexpr size_t kMaxBacklog = 16;  // packets that wait, with the one under way
constexpr size_t kRecycledFromBacklog = 3;
constexpr size_t kDiscardSize = 4096;

template <typename Value>
bool Replace(Value& held, Value value) {
  return std::exchange(held, value) != value;
}

}  // namespace

uint32_t CAudioOutput::Channel() const { return AddressWord::kFirstAudioChannel + output_number_; }

// Settings --------------------------------------------------------------------------------------

bool CAudioOutput::ApplyCameraParams(uint32_t audio_format, const KeyValueMap& reply) {
  const std::optional<int> count = IntParameter(reply, "AudioOut.nbrofchannel");
  if (!count || !(audio_format & kAudio8000Hz)) return false;

  bool changed = Replace(camera_.present, *count > 0);
  changed |= Replace(camera_.audio_format, audio_format);
  if (const auto enable = TextParameter(reply, "AudioOut.Ch0.enable")) {
    camera_.enabled = enable == "yes";
  }
  if (const auto port = IntParameter(reply, "AudioOut.Ch0.tcp.port")) {
    camera_.port = static_cast<uint16_t>(*port);
  }
  return changed;
}

bool CAudioOutput::ApplyNameAndSchedule(const TiXmlElement& input) {
  const std::optional<std::string_view> name = TextAttribute(input, "Name");
  const bool renamed = name && Replace(host_.name, std::string(*name));
  const TiXmlElement* schedule = input.FirstChildElement("Schedule");
  if (schedule) host_.schedule.emplace(*schedule);
  return renamed || schedule;
}

bool CAudioOutput::ApplyEnabled(const TiXmlElement& audio_channel) {
  const std::optional<int> enabled = IntAttribute(audio_channel, "Enabled");
  if (!enabled || !Replace(host_.enabled, *enabled != 0)) return false;
  if (!host_.enabled) CloseSocket(false);
  return true;
}

bool CAudioOutput::AppendOutputXml(TiXmlElement& audio) const {
  if (camera_.present) AppendNameAndSchedule(audio);
  return camera_.present;
}

bool CAudioOutput::AppendAudioChannelXml(TiXmlElement& encoder) const {
  if (!camera_.present || !camera_.enabled || !IsG711At8000Hz(camera_.audio_format)) return false;
  SetAttributes(AppendEnabled(encoder),
                {{"Standard", 0},
                 {"SampleRate", kSampleRate},
                 {"BufSizeSamples", kBufferSamples},
                 {"ID", AddressWord(ModuleId(), device_number_, Channel()).value()}});
  return true;
}

void CAudioOutput::AppendNameAndSchedule(TiXmlElement& audio) const {
  TiXmlElement& input =
      AddElement(audio, "Input",
                 {{"Number", output_number_}, {"Name", host_.name}, {"Output", output_number_}});
  if (host_.schedule) input.InsertEndChild(*host_.schedule);
}

TiXmlElement& CAudioOutput::AppendEnabled(TiXmlElement& encoder) const {
  return AddElement(encoder, "AudioChannel",
                    {{"Number", output_number_}, {"Enabled", host_.enabled}});
}

// The queue -------------------------------------------------------------------------------------

void CAudioOutput::Write(ByteView samples, uint64_t channel) {
  if (channel != Channel() || samples.empty() || !IsG711(camera_.audio_format)) return;
  if (send_queue_.size() + (current_ ? 1 : 0) > kMaxBacklog) DiscardBacklog();
  send_queue_.push_back(PopFront(recycled_));
  send_queue_.back().Set(samples, camera_.audio_format, sequence_++);
  last_activity_ = GetTickCountMs();
}

// Speech that comes late is worse than a gap.
void CAudioOutput::DiscardBacklog() {
  for (size_t i = 0; i < kRecycledFromBacklog; ++i) recycled_.push_back(PopFront(send_queue_));
  send_queue_.clear();
}

PayloadData CAudioOutput::PopFront(std::deque<PayloadData>& packets) {
  if (packets.empty()) return {};
  PayloadData packet = std::move(packets.front());
  packets.pop_front();
  return packet;
}

// The connection --------------------------------------------------------------------------------

int CAudioOutput::PrepareFdSets(FdSets& sets, const std::string& camera_address) {
  if (!IsUsable()) {
    if (socket_) CloseSocket(false);  // the camera has withdrawn its output
    return -1;
  }
  address_ = camera_address;
  if (!socket_ && HasWork() && CanRetry()) Connect();
  if (HasWork()) {
    sets.write.Add(socket_.get());
    sets.error.Add(socket_.get());
  } else {
    sets.read.Add(socket_.get());
  }
  return socket_.get();
}

void CAudioOutput::ProcessFdSets(const FdSets& ready) {
  if (!IsUsable()) return;
  if (ready.read.Contains(socket_.get())) DiscardReceived();
  if (ready.write.Contains(socket_.get())) SendNext();
  if (ready.error.Contains(socket_.get())) {
    Log(LogLevel::kError, "Audio Output %s send socket error %d", AddressWithoutLogin(address_),
        GetSocketError(socket_.get()));
    CloseSocket(false);
  }
  if (socket_ && HasElapsedMs(last_activity_, kIdleMs)) CloseSocket(true);
}

// The camera has nothing to say on this connection, but what it sends must be taken, or the socket
// would stay ready and the loop would never sleep.
void CAudioOutput::DiscardReceived() {
  std::array<char, kDiscardSize> bytes;
  const ssize_t received = ::recv(socket_.get(), bytes.data(), bytes.size(), 0);
  if (received == 0) {
    CloseSocket(true);  // the camera hung up on a line that had gone quiet
  } else if (received < 0 && errno != EAGAIN) {
    Log(LogLevel::kError, "Audio Output %s receive socket error %d", AddressWithoutLogin(address_),
        errno);
    CloseSocket(false);
  }
}

bool CAudioOutput::CanRetry() const {
  return !last_connect_attempt_ || HasElapsedMs(*last_connect_attempt_, kRetryMs);
}

void CAudioOutput::Connect() {
  last_connect_attempt_ = GetTickCountMs();
  socket_ = CreateSocket(address_, camera_.port, SocketType::kTcp);
}

void CAudioOutput::SendNext() {
  if (!HasWork()) {
    return Log(LogLevel::kError, "Audio Output %s audio buffer empty.",
               AddressWithoutLogin(address_));
  }
  if (!current_) {
    current_ = PopFront(send_queue_);
    current_sent_ = 0;
  }
  while (current_sent_ < current_->bytes().size()) {
    const ByteView rest = current_->bytes().subspan(current_sent_);
    const ssize_t sent = ::send(socket_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0) return OnSendError(errno);
    current_sent_ += sent;
    error_budget_ = kErrorBudget;
  }
  recycled_.push_back(std::move(*current_));
  current_.reset();
}

void CAudioOutput::OnSendError(int error) {
  if (error == EAGAIN) return;
  Log(LogLevel::kError, " (%s) Audio Output send socket error %d", AddressWithoutLogin(address_),
      error);
  const bool budget_spent = --error_budget_ < 1;
  if (budget_spent) error_budget_ = kErrorBudget;
  CloseSocket(!budget_spent);
}

void CAudioOutput::CloseSocket(bool reconnect_now) {
  if (socket_ && tolvik::CloseSocket(socket_) != 0) {
    Log(LogLevel::kError, "%s close socket error %d", host_.name.c_str(), GetLastSocketError());
  }
  if (reconnect_now) last_connect_attempt_.reset();
  send_queue_.clear();
  current_.reset();
}

}  // namespace tolvik
