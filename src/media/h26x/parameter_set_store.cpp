#include "media/h26x/parameter_set_store.h"

#include <algorithm>

namespace tolvik {
namespace {

constexpr size_t kStartCodeSize = 4;

}  // namespace

// The sequence sets first, and then the PPS in the order in which their ids came.
template <typename Visit>
void ParameterSetStore::ForEach(Visit visit) const {
  for (const StoredParameterSet& set : sequence_sets_) {
    if (!set.unit.empty()) visit(set);
  }
  for (const PpsList::Entry& entry : pps_.entries()) {
    if (!entry.stored.unit.empty()) visit(entry.stored);
  }
}

size_t ParameterSetStore::OlderSize() const {
  size_t size = 0;
  ForEach([&](const StoredParameterSet& set) {
    if (IsOlder(set)) size += kStartCodeSize + set.unit.bytes().size();
  });
  return size;
}

// No more than the frame takes of the older sets is weighed against what the stream brought. Where
// older PPS would fill what may go in front, room is kept for the newer ones, so that older ones of
// other ids cannot keep a changed one out.
void ParameterSetStore::AppendTo(QS::IMediaFrame& frame) {
  const bool with_older = received_ >= std::min(OlderSize(), kMostBytes);
  const auto size_of = [](const StoredParameterSet& set) {
    return kStartCodeSize + set.unit.bytes().size();
  };
  size_t newer = 0;  // of the PPS still to go
  for (const PpsList::Entry& entry : pps_.entries()) {
    if (!entry.stored.unit.empty() && !IsOlder(entry.stored)) newer += size_of(entry.stored);
  }
  size_t used = 0;
  const auto append = [&](const StoredParameterSet& set) {
    frame.AppendNal(set.unit.bytes(), 0);
    used += size_of(set);
  };
  for (const StoredParameterSet& set : sequence_sets_) {
    if (!set.unit.empty() && (with_older || !IsOlder(set))) append(set);
  }
  for (const PpsList::Entry& entry : pps_.entries()) {
    const StoredParameterSet& set = entry.stored;
    if (set.unit.empty()) continue;
    if (!IsOlder(set)) {
      newer -= size_of(set);
      append(set);
    } else if (with_older && (newer == 0 || used + size_of(set) + newer <= kMostBytes)) {
      append(set);
    }
  }
  started_ = KeyFrame{.stores = stores_, .with_older = with_older};
}

void ParameterSetStore::KeyFrameGoesOut() {
  if (!started_) return;
  gone_out_ = started_->stores;
  if (started_->with_older) received_ = 0;
  started_.reset();
}

}  // namespace tolvik
