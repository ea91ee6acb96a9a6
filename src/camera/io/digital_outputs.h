// A camera's relays. An output is away from rest for as long as any of the host's pulses lasts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "camera/cgi/request_queue.h"
#include "util/text.h"
#include "util/xml.h"

namespace tolvik {

struct DigitalOutput {
  static constexpr int64_t kEndUnknown = -1;

  explicit DigitalOutput(int index) : name("Output " + std::to_string(index + 1)) {}

  bool AtRest() const { return off == normally_low; }

  std::string name;
  bool normally_low = true;  // it is off at rest
  bool off = false;
  std::map<int, int64_t> pulse_ends;  // in Unix seconds, by the host's key for each pulse
};

class DigitalOutputs {
 public:
  // `queue` must outlive this.
  DigitalOutputs(uint32_t device_number, RequestQueue& queue)
      : device_number_(device_number), queue_(queue) {}

  int count() const { return static_cast<int>(outputs_.size()); }
  // A count below 1 is ignored.
  void SetDigitalOutputCount(int count);
  DigitalOutput* GetDigitalOutput(int index);

  void QueryDigitalOutputs();
  void OnDidoGroup(const KeyValueMap& reply);
  // Queues the update that switches the relay.
  void SetDigitalOutput(int index, bool off);

  // Without `announce` only the record changes: neither the camera nor the host is told. An index
  // that names no output is ignored.
  void StartPulse(int index, int key, bool announce);
  void EndPulse(int index, int key, int64_t end_time);
  // Forgets at most one ended pulse of each output, and returns those that have none left to rest.
  void ExpirePulses(int64_t now, bool announce);

  // The outputs' share of the Trigger element. Apply tells whether something changed.
  bool Apply(const TiXmlElement& trigger);
  void Describe(TiXmlElement& trigger) const;

 private:
  static constexpr int kMaxOutputs = 2;

  void Switch(int index, bool pulsing, bool announce);
  bool ApplyOutput(const TiXmlElement& element);

  const uint32_t device_number_;
  RequestQueue& queue_;
  std::vector<DigitalOutput> outputs_;
};

}  // namespace tolvik
