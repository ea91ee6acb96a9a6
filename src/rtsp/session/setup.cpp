// The walk over the tracks of a session description, one SETUP at a time.
#include "rtsp/session/session.h"
#include "util/concat.h"
#include "util/text.h"

namespace tolvik {
namespace {

// PrepareVideo uses this pair as a whole: if either expected dimension is not above 0, both are
// replaced, so a known width is not mixed with an assumed height.
constexpr int kAssumedWidth = 1920;
constexpr int kAssumedHeight = 1080;

// The first two are prefixes that Describe completes. The third is a whole error text.
struct TrackTexts {
  const char* found;
  const char* setup;
  const char* failed;
};

// The value of the kind is the index, so the entries must stand in the order of TrackKind: video,
// audio, metadata, backchannel. A new kind needs its entry at the same position and a higher
// kTrackKindCount.
const TrackTexts& TextsOf(TrackKind kind) {
  static constexpr TrackTexts kTexts[kTrackKindCount] = {
      {"found video media session codec: ", "setup video media session codec: ",
       "Failed to initialize Video Subsession"},
      {"found audio media session found codec: ", "setup audio media session codec: ",
       "Failed to initialize Audio Subsession"},
      {"found metadata media session found codec: ", "setup metadata media session codec: ",
       "Failed to initialize MetaData Subsession"},
      {"found backchannel audio media session found codec: ",
       "setup backchannel audio media session codec: ",
       "Failed to initialize BackChannel Audio Subsession"},
  };
  return kTexts[static_cast<size_t>(kind)];
}

std::string Describe(const transport::TransportMediaSubsession& subsession) {
  return subsession.codecName() + " control path: " + BlankControls(subsession.controlPath()) +
         "\n";
}

// A handler works on the buffer of its own kind. On a track of another kind (a description can say
// "m=audio" and "H264") it would move that buffer under the source that is writing to it.
template <typename Handler>
std::unique_ptr<Handler> KeepIf(std::unique_ptr<MediaSessionPacketHandler> handler) {
  // A null handler fails the cast as well, so the result is null in both cases. A handler of the
  // wrong type is destroyed with the parameter; one of the right type changes owner through
  // release(), so it is not deleted twice.
  if (!dynamic_cast<Handler*>(handler.get())) return nullptr;
  return std::unique_ptr<Handler>(static_cast<Handler*>(handler.release()));
}

}  // namespace

std::unique_ptr<MediaSessionPacketHandler> VelmarRtspCommandHandler::CreatePacketHandler(
    const Subsession& subsession) {
  return MakePacketHandler(subsession, buffers_);
}

// Each call goes on where the last one stopped, since next_subsession_ keeps its place in the
// description. It returns after sending one SETUP, and the next call takes the following track.
// When no track is left, it starts reading and sends PLAY, even if not a single track was chosen.
void VelmarRtspCommandHandler::HandleRtspSetupState() {
  if (!next_subsession_) return;
  while (Subsession* subsession = next_subsession_->next()) {
    if (!AcceptSubsession(*subsession)) continue;
    const std::optional<TrackKind> kind = TrackKindOfMedium(subsession->mediumName());
    if (!kind || !IsWanted(*kind)) continue;
    // Must come before Choose, which takes the number of codecs noted so far as the position of
    // this video track.
    NoteFound(*kind, *subsession);
    if (!Choose(*kind, *subsession)) continue;
    // A track that cannot be read is set up all the same, and delivers nothing.
    const bool readable = Prepare(*kind, *subsession);
    // An unreadable track skips Initiate and goes straight to its SETUP. If Initiate fails, no
    // SETUP is sent for the track and the loop moves on to the next one.
    if (!readable || Initiate(*kind, *subsession)) return SendSetup(*subsession);
  }
  // Reading begins ahead of PLAY because a camera may send media as soon as it has accepted that
  // request.
  StartReading();
  setup_done_ = true;
  SendPlay();
}

// Video and metadata have no setting and are wanted in every case. An unwanted track is dropped
// before NoteFound, so it leaves neither a message nor a codec.
bool VelmarRtspCommandHandler::IsWanted(TrackKind kind) const {
  if (kind == TrackKind::kAudio) return settings_.audio_wanted;
  if (kind == TrackKind::kBackchannel) return settings_.backchannel_wanted;
  return true;
}

// Tracks with an unsupported codec are not counted. With JPEG, VP8 and H264 as video tracks, H264
// is number 2 for a wished stream index.
void VelmarRtspCommandHandler::NoteFound(TrackKind kind, const Subsession& subsession) {
  if (!IsSupportedCodec(kind, subsession.codecName())) return;
  messages_.push_back(TextsOf(kind).found + Describe(subsession));
  track(kind).codecs.push_back(subsession.codecName());
}

// The codec has no say in the choice.
bool VelmarRtspCommandHandler::Choose(TrackKind kind, Subsession& subsession) {
  Track& slot = track(kind);
  // The first match of a kind takes the slot. chosen stays set even when Initiate fails later, so
  // a second track of that kind does not step in during the same walk.
  if (slot.chosen || slot.given_up) return false;
  if (kind == TrackKind::kBackchannel && !options_.backchannel_supported) return false;

  std::string reason;
  if (kind == TrackKind::kVideo) {
    // No value means that the wish names another track. An empty text means that nothing was
    // wished, and the track is taken without a reason in the message.
    const auto match =
        MatchVideoTrack(options_.video_track, slot.codecs.size(), subsession.controlPath());
    if (!match) return false;
    if (!match->empty()) reason = *match + " ";
  }
  messages_.push_back(reason + TextsOf(kind).setup + Describe(subsession));
  slot.chosen = true;
  // The slot keeps a plain pointer and does not own the subsession. Initiate sets it back to null
  // when the track fails.
  slot.subsession = &subsession;
  return true;
}

// Makes what stands at our end of the track. False when its payloads would have nowhere to go.
bool VelmarRtspCommandHandler::Prepare(TrackKind kind, Subsession& subsession) {
  if (kind == TrackKind::kVideo) return PrepareVideo(subsession);
  if (kind == TrackKind::kAudio) return PrepareAudio(subsession);
  if (kind == TrackKind::kMetadata) return PrepareMetadata(subsession);
  // The backchannel carries sound towards the camera, so it gets a source to send from and no
  // packet handler.
  backchannel_source_ =
      transport::BackchannelAudioSource::createNew(*scheduler_, options_.backchannel);
  return true;
}

// Without a video handler it returns false, and the track is then set up without being initiated.
// The buffer estimate is made here because it depends on the handler's codec type and the picture
// size.
bool VelmarRtspCommandHandler::PrepareVideo(const Subsession& subsession) {
  handlers_.video = KeepIf<VideoMediaSessionPacketHandler>(CreatePacketHandler(subsession));
  if (!handlers_.video) return false;
  handlers_.video->SetCodecName(subsession.codecName());
  handlers_.video->MarkFormatChanged();

  const bool size_known = GetExpectedWidth() > 0 && GetExpectedHeight() > 0;
  const int width = size_known ? GetExpectedWidth() : kAssumedWidth;
  const int height = size_known ? GetExpectedHeight() : kAssumedHeight;
  video_buffer_estimate_ = handlers_.video->EstimateBufferSize(width, height);
  error_status_.SetText(kWarningVideoBufferSize, "HandleRtspSetupState",
                        Concat("Using ", width, "x", height, ", Video buffer initial size set to ",
                               video_buffer_estimate_));
  return true;
}

// False comes from a failed reservation alone. Without a fitting handler the result is still true,
// so the track is initiated like any other; the codec, channels and sample rate are then simply
// not passed on.
bool VelmarRtspCommandHandler::PrepareAudio(const Subsession& subsession) {
  if (!buffers_.audio.Reserve(MediaBuffers::kInitialAudioSize)) return false;
  handlers_.audio = KeepIf<AudioMediaSessionPacketHandler>(CreatePacketHandler(subsession));
  if (handlers_.audio) {
    handlers_.audio->SetCodecName(subsession.codecName());
    handlers_.audio->SetChannels(subsession.numChannels());
    handlers_.audio->SetSampleRate(subsession.rtpTimestampFrequency());
  }
  return true;
}

// Works like PrepareAudio, but takes a handler of whatever type was made, without KeepIf.
bool VelmarRtspCommandHandler::PrepareMetadata(const Subsession& subsession) {
  if (!buffers_.metadata.Reserve(MediaBuffers::kInitialMetadataSize)) return false;
  handlers_.metadata = CreatePacketHandler(subsession);
  if (handlers_.metadata) handlers_.metadata->SetCodecName(subsession.codecName());
  return true;
}

// Returns false after recording the error, which makes the setup walk try the next track. The slot
// must let go of the subsession, as it was not set up.
bool VelmarRtspCommandHandler::Initiate(TrackKind kind, Subsession& subsession) {
  if (subsession.initiate()) return true;
  Track& slot = track(kind);
  slot.subsession = nullptr;
  // The owner reconnects, and the video should then come up without the track that failed.
  slot.given_up = kind == TrackKind::kAudio || kind == TrackKind::kMetadata;
  error_status_.SetText(kErrorTrackNotInitiated, "RTSP AFTER SETUP", TextsOf(kind).failed);
  return false;
}

}  // namespace tolvik
