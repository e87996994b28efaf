// Record-file fixtures of real pictures: an ffmpeg lavfi source encoded as
// H.264 (25 a second, an I-frame every 10, parameter sets with each) and
// cut into one packet per picture, 40 ms apart.
#pragma once

#include <string>
#include <vector>

#include "Replon/tests/engine/PlayerFixture.h"
#include "camera/support/CameraTestMedia.h"
#include "support/TestRoot.h"

namespace exporttest {

inline std::vector<playertest::FixturePacket> RecordedClip(const std::string& dir, const std::string& source,
                                                           int seconds, const std::string& name = "clip") {
  std::vector<playertest::FixturePacket> packets;
  const std::string path = dir + "/" + name + ".h264";
  const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i \"" + source + "\" -t " + std::to_string(seconds) +
                          " -c:v libx264 -bf 0 -g 10 -x264-params repeat-headers=1:scenecut=0 -pix_fmt yuv420p "
                          "-f h264 '" +
                          path + "'";
  if (vigiltest::RunCommand(cmd) != 0) return packets;
  for (const cameratest::Bytes& au : cameratest::SplitH264(cameratest::ReadBytes(path), false)) {
    bool idr = false;
    for (size_t i = 0; i + 4 < au.size(); ++i) {
      if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1 && (au[i + 3] & 0x1F) == 5) idr = true;
    }
    packets.push_back(playertest::FixturePacket{static_cast<WORD>(idr ? kPACKET_TYPE_I : kPACKET_TYPE_P),
                                                packets.empty() ? 0u : 40u, playertest::Bytes(au.begin(), au.end())});
  }
  remove(path.c_str());
  return packets;
}

}  // namespace exporttest
