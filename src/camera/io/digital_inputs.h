// A camera's alarm contacts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/cgi/request_queue.h"
#include "camera/streams/alert_stream.h"
#include "util/text.h"
#include "util/xml.h"

namespace tolvik {

struct DigitalInput {
  explicit DigitalInput(int index) : name("Input " + std::to_string(index + 1)) {}

  bool InAlarm() const { return closed != normally_closed; }

  std::string name;
  bool normally_closed = true;
  bool closed = false;
};

class DigitalInputs {
 public:
  // `queue` must outlive this.
  DigitalInputs(uint32_t device_number, RequestQueue& queue)
      : device_number_(device_number), queue_(queue) {}

  int count() const { return static_cast<int>(inputs_.size()); }
  // A count below 1 is ignored.
  void SetDigitalInputCount(int count);
  DigitalInput* GetDigitalInput(int index);

  void QueryDigitalInputTriggers();
  void OnDidoGroup(const KeyValueMap& reply);
  // Takes over what the stream last said, and tells the host of each alarm that began or ended.
  void PollDigitalInputs(CAlertStream& stream);

  // The inputs' share of the Trigger element. Apply tells whether something changed.
  bool Apply(const TiXmlElement& trigger);
  void Describe(TiXmlElement& trigger) const;

 private:
  static constexpr int kMaxInputs = CAlertStream::kInputCount;

  bool ApplyInput(const TiXmlElement& element);

  const uint32_t device_number_;
  RequestQueue& queue_;
  std::vector<DigitalInput> inputs_;
  // What the host was last told. It outlasts the records, as the host's memory does.
  std::array<bool, kMaxInputs> alarm_reported_{};
};

}  // namespace tolvik
