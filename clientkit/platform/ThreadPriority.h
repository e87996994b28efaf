// The scheduling class of a client thread that must not starve (sound
// output).
//
// Thread-safe: no state.
#pragma once

#include <thread>

namespace clientkit {

// Puts thread in the round-robin real-time class at its lowest priority
// where the system allows it; false (a plain thread stays) otherwise.
bool RunRoundRobin(std::thread& thread);

}  // namespace clientkit
