// How many cores this process may run on.
#pragma once

namespace base {

// The cores this process may run on (its CPU affinity), at least one: more threads than that
// only hand work between threads that wait for the same cores.
unsigned availableCores();

}  // namespace base
