// The RTSP side of a misbehaving camera for the recorder's bad-input tests:
// it answers OPTIONS, DESCRIBE (H.264, announcing a bit rate), SETUP
// (interleaved TCP) and PLAY like a camera, then sends what its kind says:
//   kSilent   nothing at all after PLAY;
//   kGarbage  interleaved RTP packets of random bytes, and random bytes;
//   kFlood    the clip's frames as real RTP, twenty times as fast as the
//             bit rate it announced (timestamps to match).
// Every connection (the recorder reconnects) is served the same way until
// the camera is destroyed.
//
// Thread-safe: the connections run on the camera's own thread.
#pragma once

#include <atomic>
#include <string>

#include "RTSPClient/RTSPClientFakeServer.h"
#include "recorder/RecorderRig.h"

namespace rectest {

class CScriptedRtspCamera {
 public:
  enum Kind { kSilent, kGarbage, kFlood };
  CScriptedRtspCamera(Kind kind, const Clip& clip);
  ~CScriptedRtspCamera();

  int Port() const { return m_server.Port(); }
  // Sessions that got as far as PLAY.
  int Plays() const { return m_plays.load(); }

 private:
  void Serve(rtspfake::Conn& conn);
  void Stream(rtspfake::Conn& conn);

  const Kind m_kind;
  const Clip& m_clip;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_plays{0};
  rtspfake::Server m_server;
};

}  // namespace rectest
