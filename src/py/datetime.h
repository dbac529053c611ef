// Times at the boundary: datetime.datetime in UTC, datetime.timedelta.
#pragma once
#include <cstdint>

#include "core/time.h"
#include "py/ref.h"

namespace py {

// A datetime.datetime (subclasses too) whose tzinfo equals datetime.timezone.utc.
lumox::Time to_time(PyObject* o);
lumox::OptTime to_opt_time(PyObject* o);  // None -> absent

Ref from_time(lumox::Time t);
Ref from_opt_time(lumox::OptTime t);  // absent -> None

struct Delta {
    int64_t days, seconds, microseconds;
};
Delta to_delta(PyObject* o);  // refuses anything but a datetime.timedelta
Ref make_timedelta(int64_t days, int64_t seconds, int64_t microseconds);

}  // namespace py
