// The metric functions of lumox_core.
#pragma once
#include "py/python.h"

namespace lumox {

// Adds the 22 metric functions to the module in their registration order.
void add_metric_functions(PyObject* module);

}  // namespace lumox
