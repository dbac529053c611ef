// Times at the boundary: datetime.datetime in UTC, datetime.timedelta.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/time.h"
#include "py/ref.h"

namespace py {

// A datetime.datetime (subclasses too) whose tzinfo equals datetime.timezone.utc.
lumox::Time to_time(PyObject* o);
lumox::OptTime to_opt_time(PyObject* o);  // None -> absent

// The times of an exact pandas Series of UTC datetime64 values of any unit, read through its
// array with the results of to_time on each element; nullopt for every other object and for
// a Series holding NaT or a time outside the datetime range (those take the element path).
std::optional<std::vector<lumox::OptTime>> utc_series_times(PyObject* seq);

Ref from_time(lumox::Time t);
Ref from_opt_time(lumox::OptTime t);  // absent -> None

struct Delta {
    int64_t days, seconds, microseconds;
};
Delta to_delta(PyObject* o);  // refuses anything but a datetime.timedelta
Ref make_timedelta(int64_t days, int64_t seconds, int64_t microseconds);

}  // namespace py
