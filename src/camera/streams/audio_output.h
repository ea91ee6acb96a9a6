// A camera's talk-back output: its settings, and the connection that carries audio to the camera's
// loudspeaker. The connection exists only while someone talks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "camera/streams/payload_data.h"
#include "util/bytes.h"
#include "util/fd_set.h"
#include "util/text.h"
#include "util/unique_fd.h"
#include "util/xml.h"

namespace tolvik {

class CAudioOutput {
 public:
  CAudioOutput(uint32_t device_number, int output_number)
      : device_number_(device_number), output_number_(output_number) {}

  int number() const { return output_number_; }

  // Settings. Each Apply tells whether something changed that the host is shown.

  // `audio_format` is that of the camera's audio input (audio_format.h).
  bool ApplyCameraParams(uint32_t audio_format, const KeyValueMap& reply);
  bool ApplyNameAndSchedule(const TiXmlElement& input);
  bool ApplyEnabled(const TiXmlElement& audio_channel);

  // For the Devices document. Each appends its element, and returns true, only when the camera
  // has such an output.
  bool AppendOutputXml(TiXmlElement& audio) const;
  bool AppendAudioChannelXml(TiXmlElement& encoder) const;

  // For the saved file: the host's settings, whatever is known of the camera, in the form that
  // ApplyNameAndSchedule and ApplyEnabled read.
  void AppendNameAndSchedule(TiXmlElement& audio) const;
  TiXmlElement& AppendEnabled(TiXmlElement& encoder) const;

  // Sending.

  // Queues mu-law samples as one packet, if `channel` is this output's.
  void Write(ByteView samples, uint64_t channel);

  int PrepareFdSets(FdSets& sets, const std::string& camera_address);
  void ProcessFdSets(const FdSets& ready);

  bool CanRetry() const;
  void Connect();
  // Sends as much of one packet as the socket takes.
  void SendNext();
  // Drops every packet that waits.
  void CloseSocket(bool reconnect_now);

  // Takes the oldest packet out of `packets`; a new one when there is none.
  static PayloadData PopFront(std::deque<PayloadData>& packets);

 private:
  static constexpr int kErrorBudget = 3;

  struct HostSettings {
    std::string name = "Audio Output";
    std::optional<TiXmlElement> schedule;
    bool enabled = false;
  };

  struct CameraSettings {
    bool present = false;
    bool enabled = false;
    uint16_t port = 6000;
    uint32_t audio_format = 0;
  };

  uint32_t Channel() const;
  bool IsUsable() const { return camera_.present && camera_.enabled && host_.enabled; }
  bool HasWork() const { return current_ || !send_queue_.empty(); }
  void DiscardBacklog();
  void DiscardReceived();
  void OnSendError(int error);

  const uint32_t device_number_;
  const int output_number_;
  HostSettings host_;
  CameraSettings camera_;

  std::string address_;
  UniqueFd socket_;
  std::optional<uint32_t> last_connect_attempt_;  // a tick; none: connect at once
  uint32_t last_activity_ = 0;                    // the tick of the last Write
  int error_budget_ = kErrorBudget;

  std::deque<PayloadData> send_queue_;
  std::deque<PayloadData> recycled_;
  // Out of the queue, so that discarding a backlog cannot cut a packet in two.
  std::optional<PayloadData> current_;
  size_t current_sent_ = 0;
  uint32_t sequence_ = 0;
};

}  // namespace tolvik
