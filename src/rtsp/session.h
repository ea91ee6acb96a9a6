// One RTSP session with a camera: OPTIONS, DESCRIBE, a SETUP for each wanted track, PLAY, and then
// the way of each payload through its packet handler to the frame sinks.
#pragma once

#include <cstdint>
#include <string>

#include "rtsp/error_status.h"
#include "util/bytes.h"
#include "util/clock.h"
#include "util/fd_set.h"

namespace tolvik {

class AudioMediaSessionPacketHandler;
namespace transport {
class ContentStreamFragmentUri;
}

class VelmarRtspCommandHandler {
 public:
  virtual ~VelmarRtspCommandHandler();

  virtual int PrepareFdSets(FdSets& sets);
  // Every answer and every payload is handled inside this call.
  virtual bool ProcessFdSets(const FdSets& ready);

  // What names the stream at the host.
  uint32_t device_number() const;
  uint32_t channel() const;
  uint32_t context() const;

  // The address, with user and password. A change takes effect at the next connection.
  transport::ContentStreamFragmentUri& uri();
  const transport::ContentStreamFragmentUri& uri() const;

  bool audio_wanted() const;
  void SetAudioWanted(bool wanted);

  bool HasClient() const;
  // Null while no audio track with a known codec is set up.
  const AudioMediaSessionPacketHandler* audio_handler() const;

 protected:
  // The listener may be null and is not owned.
  VelmarRtspCommandHandler(ipcam::IErrorStatus* listener, uint32_t device_number, uint32_t channel,
                           uint32_t context);

  // Closing a transport can report an error, so every derived destructor calls this first: from
  // then on neither OnError nor the listener is called.
  void StopCallbacks();

  // One payload of the metadata track, as it was received.
  virtual void OnMetadata(ByteView /*data*/, TimeStamp /*time*/) {}
};

}  // namespace tolvik
