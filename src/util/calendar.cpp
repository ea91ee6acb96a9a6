#include "util/calendar.h"

#include <array>
#include <climits>

namespace tolvik {
namespace {

constexpr int kEpochYear = 1970;
constexpr std::array kDaysPerMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int64_t LeapYearsBefore(int64_t year) {
  return (year - 1) / 4 - (year - 1) / 100 + (year - 1) / 400;
}

int DaysInMonth(int64_t year, int64_t month) {
  const bool leap_year = LeapYearsBefore(year + 1) != LeapYearsBefore(year);
  return kDaysPerMonth[month - 1] + (month == 2 && leap_year ? 1 : 0);
}

bool InRange(int64_t value, int64_t low, int64_t high) { return low <= value && value <= high; }

}  // namespace

int64_t TmToEpochSeconds(const std::tm& time) {
  return MakeEpochSeconds(int64_t{time.tm_year} + 1900, int64_t{time.tm_mon} + 1, time.tm_mday,
                          time.tm_hour, time.tm_min, time.tm_sec);
}

int64_t MakeEpochSeconds(int64_t year, int64_t month, int day, int hour, int minute, int second) {
  if (!InRange(year, kEpochYear, INT_MAX) || !InRange(month, 1, 12) ||
      !InRange(day, 1, DaysInMonth(year, month)) || !InRange(hour, 0, 23) ||
      !InRange(minute, 0, 59) || !InRange(second, 0, 59)) {
    return -1;
  }
  int64_t days = (year - kEpochYear) * 365 + LeapYearsBefore(year) - LeapYearsBefore(kEpochYear);
  for (int earlier = 1; earlier < month; ++earlier) days += DaysInMonth(year, earlier);
  days += day - 1;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

}  // namespace tolvik
