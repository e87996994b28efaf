// The bound of a test that reads a file whose count says two thousand
// million entries and holds a few: work that walked the count would take
// minutes, work that reads what the file holds milliseconds. Ten seconds
// tell the two apart on a starved machine too.
#pragma once

#include <chrono>

namespace vigiltest {

constexpr std::chrono::seconds kFarCountBound{10};

}  // namespace vigiltest
