// The device's share of each pass of the loop.

#include "camera/device.h"

#include <algorithm>
#include <utility>

#include "camera/streams/input.h"

namespace tolvik {
namespace {

constexpr int kTalkbackOutputNumber = 1;  // 0 is the audio of the video input

}  // namespace

CDevice::CDevice(uint32_t number)
    : number_(number),
      session_(endpoint_, queue_, [this](const CgiReply& reply) { return DispatchReply(reply); }),
      alert_stream_([this] { inputs_.PollDigitalInputs(alert_stream_); }),
      audio_output_(number, kTalkbackOutputNumber) {}

CDevice::~CDevice() = default;

int CDevice::PrepareFdSets(FdSets& sets) {
  const int64_t now = UnixSeconds();
  NoteEndOfInitialQuery();
  RepeatIncompleteQuery(now);

  if (enabled_ && session_.MayConnect(now)) ConnectConfigSocket(now);
  int highest = session_.PrepareFdSets(sets);
  if (WatchesDigitalInputs()) {
    alert_stream_.SetEnabled(enabled_);
    highest = std::max(highest, alert_stream_.PrepareFdSets(sets));
  }
  if (video_input_) highest = std::max(highest, PrepareVideoInput(sets));
  highest = std::max(highest, audio_output_.PrepareFdSets(sets, endpoint_.address));

  ptz_.Service(now);
  if (enabled_ && IsCgiIdle()) outputs_.ExpirePulses(now, /*announce=*/video_input_ != nullptr);
  return highest;
}

// The stream waits for the queue to drain, because many an update makes the camera end it.
void CDevice::ConnectConfigSocket(int64_t now) {
  if (!queue_.empty()) {
    session_.ConnectConfigSocket(now);
  } else if (video_input_) {
    video_input_->Start(endpoint_.address);
  }
}

int CDevice::PrepareVideoInput(FdSets& sets) {
  video_input_->SetActive(enabled_);
  const int highest = video_input_->PrepareFdSets(sets);
  if (!video_input_->connect_allowed()) video_input_->AllowConnect();
  return highest;
}

bool CDevice::ProcessFdSets(const FdSets& ready) {
  const bool report_now = session_.ProcessFdSets(ready);
  NoteEndOfInitialQuery();

  if (enabled_ && WatchesDigitalInputs()) {
    alert_stream_.ProcessFdSets(ready);
    inputs_.PollDigitalInputs(alert_stream_);
  }
  if (video_input_) changed_ |= video_input_->ProcessFdSets(ready);
  audio_output_.ProcessFdSets(ready);

  // One Devices document for a batch of replies, not one for each.
  return (queue_.empty() || report_now) && std::exchange(changed_, false);
}

void CDevice::WriteTalkbackAudio(ByteView samples, uint64_t channel) {
  audio_output_.Write(samples, channel);
}

void CDevice::SetVideoInputCount(int count) {
  video_input_count_ = std::clamp(count, 0, 1);
  if (video_input_count_ == 1 && !video_input_) {
    video_input_ = std::make_unique<CInput>(number_, 0, analytics_.rules);
  }
}

CInput* CDevice::GetVideoInput(int index) const {
  return index >= 0 && index < video_input_count_ ? video_input_.get() : nullptr;
}

}  // namespace tolvik
