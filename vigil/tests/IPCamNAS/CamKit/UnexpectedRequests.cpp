// Every fake camera of this program fails the running test with the
// requests it did not expect, so each family test also checks the request
// texts its driver sends.
#include <gtest/gtest.h>

#include <string>

#include "support/camkit/FakeCamera.h"

namespace {

const bool kHooked = [] {
  camkittest::CFakeCamera::SetUnexpectedHook(
      [](const std::string& request) { ADD_FAILURE() << "the fake camera did not expect: " << request; });
  return true;
}();

}  // namespace
