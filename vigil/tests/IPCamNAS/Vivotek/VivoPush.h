// MJPEG server push of the Vivotek fake camera: the answer head, parts with
// or without their length, released one at a time when the test asks, or
// all at once.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace vivotest {

struct PushOptions {
  std::string boundary = "--myboundary";  // as written after "boundary="
  bool serverPush = false;                // a "Server: HTTP ServerPush" line
  std::string separator = "\r\n";         // between a picture and the next delimiter
  bool gated = false;                     // one picture per Release()
  int lengthless = -1;                    // index of a part sent without Content-Length
  int holdMs = 20000;                     // silence after the last picture
  int gapMs = 0;                          // pause between pictures
};

// Streams pictures on a connection; a test releases them one by one.
class CPushScript {
 public:
  CPushScript(std::vector<std::string> pictures, PushOptions options)
      : m_pictures(std::move(pictures)), m_options(std::move(options)) {}
  void Release(int n = 1) { m_released += n; }
  void Serve(const camkittest::FakeRequest& request, camkittest::CFakeConn& conn);
  // The delimiter written before each part.
  std::string Delimiter() const;

 private:
  std::vector<std::string> m_pictures;
  PushOptions m_options;
  std::atomic<int> m_released{0};
};

}  // namespace vivotest
