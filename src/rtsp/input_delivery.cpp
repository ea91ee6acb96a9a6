// From the session's frames to the host's media records.
#include <iterator>
#include <optional>
#include <utility>

#include "host/host_link.h"
#include "host/log.h"
#include "media/h26x/access_unit_assembler.h"
#include "rtsp/input.h"
#include "util/xml.h"

namespace tolvik {
namespace {

constexpr uint8_t kRecordFlag = 0x40;
constexpr uint8_t kMotionFlag = 0x80;
}  // namespace

uint32_t GetHostCodecFlag(CodecType codec) {
  constexpr uint32_t kFlags[] = {0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0, 0x80, 0, 0xFFFFFF};
  const auto index = static_cast<size_t>(codec);
  return index < std::size(kFlags) ? kFlags[index] : 0;
}

void VelmarRTSPInput::OnVideoFrame(ByteView frame, FrameType type, CodecType codec, uint8_t flags,
                                   TimeStamp time) {
  // What follows the frame that brought a new size waits for a key frame, so that the host's
  // recording of the new format can be decoded from its first record on.
  if (AdoptUnexpectedSize()) {
    expected_.key_frame_due = true;
    return;
  }
  if (expected_.key_frame_due && type != FrameType::kI) return;
  expected_.key_frame_due = false;
  link_.last_format_restart.reset();
  SetConnected(true);
  if (HasActiveRecordRequest() || record_mark_) flags |= kRecordFlag;
  if (motion_mark_) flags |= kMotionFlag;
  const AddressWord source(ModuleId(), device_number(), channel(), context());
  SendVideoFrame({frame, source, time, GetHostCodecFlag(codec)},
                 {.frame_type = static_cast<uint8_t>(type), .frame_flags = flags});
  NoteActivity();
}

// What fits goes on; but the loss must not be silent, also when nothing of the picture fitted and
// no frame came of it.
void VelmarRTSPInput::NoteCutPicture() {
  VideoMediaSessionPacketHandler* handler = video_handler();
  if (!handler) return;
  const std::optional<VideoMediaSessionPacketHandler::OversizePicture> picture =
      handler->TakeOversizePicture();
  if (picture && !std::exchange(cut_picture_logged_, true)) {
    constexpr size_t kMiB = 1024 * 1024;
    Log(LogLevel::kNotice,
        "%s: a picture of %zu bytes is larger than the %zu MiB that a frame may hold. What does "
        "not fit is left out.",
        display_name_.c_str(), picture->size, picture->limit / kMiB);
  }
  const std::optional<size_t> parameter_sets = handler->TakeLeftOutParameterSets();
  if (parameter_sets && !std::exchange(parameter_sets_logged_, true)) {
    constexpr size_t kKiB = 1024;
    Log(LogLevel::kNotice,
        "%s: the parameter sets of a key picture come to %zu bytes, more than the %zu KiB that may "
        "go in front of it. Those that do not fit are left out.",
        display_name_.c_str(), *parameter_sets, AccessUnitAssembler::kMostParameterSets / kKiB);
  }
}

void VelmarRTSPInput::OnAudioFrame(ByteView frame, CodecType codec, TimeStamp time) {
  SetConnected(true);
  const AddressWord source(ModuleId(), device_number(),
                           AddressWord::kFirstAudioChannel + channel());
  SendAudioFrame({frame, source, time, GetHostCodecFlag(codec)});
  // Audio must not hide that the video has stopped.
  if (!HasTrack(TrackKind::kVideo)) NoteActivity();
}

bool VelmarRTSPInput::HasUnexpectedSize(const VideoMediaSessionPacketHandler& handler) const {
  return (handler.width() > 0 && handler.width() != GetExpectedWidth()) ||
         (handler.height() > 0 && handler.height() != GetExpectedHeight());
}

// True for the one frame that brings a new size, which is not delivered.
bool VelmarRTSPInput::AdoptUnexpectedSize() {
  const VideoMediaSessionPacketHandler* handler = video_handler();
  if (ignore_resolution_change_ || !handler || !HasUnexpectedSize(*handler)) return false;
  Log(LogLevel::kInfo, "%s expect resolution of %dx%d but received %dx%d", display_name_.c_str(),
      GetExpectedWidth(), GetExpectedHeight(), handler->width(), handler->height());
  expected_.width = handler->width();
  expected_.height = handler->height();
  return true;
}

void VelmarRTSPInput::ApplyRecordRequest(const TiXmlElement& request) {
  if (context() == 0 && !IntAttribute(request, "Context")) return;
  record_requests_.Apply(request);
}

}  // namespace tolvik
