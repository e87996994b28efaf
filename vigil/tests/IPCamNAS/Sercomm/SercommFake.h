// The Sercomm tests' camera texts: a symbol order of the tests' own for
// the configuration's coding, and a configuration to serve coded.
#pragma once

#include <string>
#include <vector>

#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"

namespace sercommtest {

// The tests' own symbol order: the standard symbols turned round, pad last.
inline const char kKeys[] = "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA=";

inline std::string Encode(const std::string& plain) {
  std::vector<char> out(plain.size() * 2 + 8);
  SercommEncode64(kKeys, plain.c_str(), out.data());
  return out.data();
}

inline const char kConfig[] =
    "[SYSTEM]\r\nhost_name=porch\r\n"
    "[VIDEO]\r\npower_line=60\r\ncolor=1\r\nexposure=3\r\nsharpness=4\r\n"
    "[MPEG4]\r\nresolution=2\r\nquality_type=1\r\nquality_level=4\r\nbit_rate=6\r\nframe_rate=15\r\nbandwidth=0\r\n"
    "[JPEG]\r\nresolution=3\r\nquality_level=2\r\nframe_rate=10\r\nbandwidth=0\r\n"
    "[AUDIO]\r\naudio_in=1\r\nin_volume=5\r\nin_audio_type=0\r\naudio_out=1\r\nout_volume=5\r\nout_audio_type=0\r\n"
    "audio_mode=1\r\noperation_mode=3\r\n";

inline const char kPtz[] =
    "[PTZ]\r\nPtzMode=1\r\nPreset1Name=door\r\nPreset2Name=\r\nPreset3Name=\r\nPreset4Name=\r\nPreset5Name=\r\n"
    "Preset6Name=\r\nPreset7Name=\r\nPreset8Name=\r\nPreset9Name=gate\r\nPtzPanSpeed=5\r\nPtzTiltSpeed=5\r\n";

}  // namespace sercommtest
