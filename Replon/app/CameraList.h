// The application's camera list, rebuilt from the comma-separated camera
// texts of a playback login reply.
#pragma once

#include <string>
#include <vector>

namespace replon {

struct CameraRecord {
  int channel = 0;
  int cameraId = 0;
  int reserved = 0;
  std::string name;
};

// At most this many records: a camera slot is 0..63.
constexpr size_t kMaxCameraRecords = 64;

// Empties cameras, then one record per channel-number token; names and ids
// go to the records in token order (empty tokens are skipped, ":::" is an
// empty name, extra tokens are ignored). Tokens past the 64th channel are
// dropped. The model text is not used.
void SetCameraList(std::vector<CameraRecord>& cameras, const std::string& channelNumbers,
                   const std::string& cameraNames, const std::string& cameraModels, const std::string& cameraIds);

}  // namespace replon
