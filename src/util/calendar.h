// From a UTC date and time of day to seconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <ctime>

namespace tolvik {

// Both answer -1 for a field out of its range and for a year before 1970.
int64_t TmToEpochSeconds(const std::tm& time);
int64_t MakeEpochSeconds(int64_t year, int64_t month, int day, int hour, int minute, int second);

}  // namespace tolvik
