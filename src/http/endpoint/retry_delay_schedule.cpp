#include "http/endpoint/retry_delay_schedule.h"

#include <algorithm>

namespace tolvik {

uint32_t RetryDelaySchedule::GetNextDelay(uint32_t now, uint32_t start, uint32_t last) const {
  uint32_t delay = delay_ ? delay_() * 1000 : 0;
  for (const Step& step : schedule_) {
    if (step.after_s * 1000 > now - start && step.interval_s != 0) {
      delay = std::min(delay, step.interval_s * 1000);
      break;
    }
  }
  return delay - std::min(delay, now - last);
}

}  // namespace tolvik
