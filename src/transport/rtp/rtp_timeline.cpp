#include "transport/rtp/rtp_timeline.h"

#include <algorithm>

namespace tolvik::transport {

WallTime RtpTimeline::TimeOf(uint32_t timestamp) {
  if (latest_ && latest_->timestamp == timestamp) return latest_->time;
  Advance(timestamp);

  if (report_) {
    const WallTime before = CurrentTime();
    Anchor(*report_, timestamp);
    if (!synchronised_) clock_shift_ = CurrentTime() - before;
    synchronised_ = true;
    report_.reset();
  }
  return latest_.emplace(Point{timestamp, CurrentTime()}).time;
}

void RtpTimeline::Advance(uint32_t timestamp) {
  if (latest_) {
    ticks_since_anchor_ += static_cast<int32_t>(timestamp - latest_->timestamp);
    return;
  }
  Anchor({timestamp, WallNow()}, timestamp);
  if (!play_start_) play_start_ = anchor_time_;
}

void RtpTimeline::Anchor(const Point& anchor, uint32_t timestamp) {
  anchor_time_ = anchor.time;
  ticks_since_anchor_ = static_cast<int32_t>(timestamp - anchor.timestamp);
}

WallTime RtpTimeline::CurrentTime() const {
  // Nonsense time stamps can run up any count; 68 years keep the arithmetic in range.
  const int64_t seconds =
      std::clamp<int64_t>(ticks_since_anchor_ / clock_rate_, INT32_MIN, INT32_MAX);
  const int64_t microseconds = ticks_since_anchor_ % clock_rate_ * 1'000'000 / clock_rate_;
  return anchor_time_ + std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
}

void RtpTimeline::Synchronise(uint32_t timestamp, WallTime camera_time) {
  report_ = {timestamp, camera_time};
}

void RtpTimeline::Restart() {
  if (!latest_) return;  // a report that came before the first packet holds
  latest_.reset();
  report_.reset();
  synchronised_ = false;
  clock_shift_ = {};
}

double RtpTimeline::NormalPlayTime(WallTime time) const {
  if (!play_start_) return 0;
  return std::chrono::duration<double>(time - clock_shift_ - *play_start_).count();
}

}  // namespace tolvik::transport
