#include "media/h26x/waiting_units.h"

namespace tolvik {

void WaitingUnits::Add(ByteView unit) {
  if (count_ == kMaximumUnits || unit.size() > kMaximumUnitSize) return;
  if (units_[count_].Store(unit)) ++count_;
}

// Time stamp 0, as for parameter sets: the slice that follows gives the frame its own.
void WaitingUnits::MoveTo(QS::IMediaFrame& frame) {
  for (size_t i = 0; i < count_; ++i) frame.AppendNal(units_[i].bytes(), 0);
  count_ = 0;
}

}  // namespace tolvik
