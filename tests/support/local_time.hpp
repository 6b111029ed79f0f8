#pragma once
// A moment given as local wall-clock time, for tests that check names and lines
// built from the local time.
#include <chrono>
#include <ctime>

namespace zelto::testing {

inline std::chrono::system_clock::time_point local_time_point(int year, int month, int day, int hour, int minute,
                                                              int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace zelto::testing
