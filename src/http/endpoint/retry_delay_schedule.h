// Caps the delay between connection attempts by how long the attempts have been going on.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tolvik {

class RetryDelaySchedule {
 public:
  struct Step {
    uint32_t after_s;     // the step applies until the attempts have gone on for this long
    uint32_t interval_s;  // a step with 0 is passed over
  };
  using DelaySeconds = std::function<uint32_t()>;

  explicit RetryDelaySchedule(DelaySeconds delay) : delay_(std::move(delay)) {}
  RetryDelaySchedule(DelaySeconds delay, uint32_t first_setting, uint32_t second_setting,
                     std::vector<Step> schedule)
      : delay_(std::move(delay)),
        settings_(first_setting, second_setting),
        schedule_(std::move(schedule)) {}

  // The milliseconds left to wait, from the ticks of now, of the first attempt and of the last.
  uint32_t GetNextDelay(uint32_t now, uint32_t start, uint32_t last) const;

 private:
  DelaySeconds delay_;
  std::pair<uint32_t, uint32_t> settings_{13, 60};  // play no part in the delay
  std::vector<Step> schedule_{{300, 15}, {3300, 30}};
};

}  // namespace tolvik
