/*
 * Rebuilds the camera records from separate comma lists: the channel numbers decide how many
 * records exist, then names and ids are laid onto them by position.
 */
#include "Replon/app/CameraList.h"

#include <cstdlib>

#include "base/QvString_linux.h"

namespace replon {

namespace {

// The pieces between commas; empty ones are skipped.
QvStrings Tokens(const std::string& text) {
  QvStrings out;
  QvString(text).Token(out, ",");
  return out;
}

}  // namespace

void SetCameraList(std::vector<CameraRecord>& cameras, const std::string& channelNumbers,
                   const std::string& cameraNames, const std::string& /*cameraModels*/, const std::string& cameraIds) {
  cameras.clear();
  for (const QvString& t : Tokens(channelNumbers)) {
    if (cameras.size() == kMaxCameraRecords) break;
    CameraRecord r;
    // Text without a leading number gives channel 0, and the record is still added.
    r.channel = static_cast<int>(strtol(t.c_str(), nullptr, 10));
    cameras.push_back(r);
  }
  // "A,:::,C" names the first and third records; "A,,C" would put C on the second.
  const QvStrings names = Tokens(cameraNames);
  for (size_t i = 0; i < names.size() && i < cameras.size(); ++i)
    cameras[i].name = names[i] == ":::" ? std::string() : std::string(names[i]);
  const QvStrings ids = Tokens(cameraIds);
  for (size_t i = 0; i < ids.size() && i < cameras.size(); ++i)
    cameras[i].cameraId = static_cast<int>(strtol(ids[i].c_str(), nullptr, 10));
}

}  // namespace replon
