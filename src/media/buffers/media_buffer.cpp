/*
 * Hands out the front of one growable block, enlarging it by a factor or an increment but not past
 * the maximum.
 */
#include "media/buffers/media_buffer.h"

#include <algorithm>
#include <utility>

namespace tolvik {

MediaBuffer::MediaBuffer(std::string name, size_t initial_size, size_t maximum_size,
                         GrowthFactor growth)
    : name_(std::move(name)),
      initial_size_(initial_size),
      maximum_size_(maximum_size),
      growth_factor_(growth.value) {}

MediaBuffer::MediaBuffer(std::string name, size_t initial_size, size_t maximum_size,
                         GrowthIncrement growth)
    : name_(std::move(name)),
      initial_size_(initial_size),
      maximum_size_(maximum_size),
      growth_increment_(growth.value) {}

std::span<uint8_t> MediaBuffer::GetBuffer(size_t wanted) {
  wanted = std::min(wanted, maximum_size_);
  // The result of Grow can be ignored: on failure the capacity stays as it was, and the span is
  // cut to it.
  if (wanted > Capacity()) storage_.Grow(CapacityFor(wanted));
  return {Data(), std::min(wanted, Capacity())};
}

// Expects `wanted` to be within the maximum, as GetBuffer ensures, or the clamp would have crossed
// bounds. With an initial size of 500 and a factor of 1.5, a request for 1000 gives 1500.
size_t MediaBuffer::CapacityFor(size_t wanted) const {
  if (wanted <= initial_size_) return std::min(initial_size_, maximum_size_);
  const size_t target = growth_factor_ > 0
                            ? static_cast<size_t>(static_cast<float>(wanted) * growth_factor_)
                            : wanted + growth_increment_;
  return std::clamp(target, wanted, maximum_size_);
}

}  // namespace tolvik
