#pragma once
// The wall clock of the machine's own time zone, as its calendar fields.

namespace qv {

struct LocalTime {
    int year = 1970;  ///< proleptic Gregorian, counted astronomically: 0 is the year before 1
    int month = 1;    ///< 1 to 12
    int day = 1;      ///< 1 to 31
    int hour = 0;     ///< 0 to 23
    int minute = 0;   ///< 0 to 59
    int second = 0;   ///< 0 to 59
};

/// The local time now, in the time zone the system is set to.
LocalTime LocalTimeNow();

}  // namespace qv
