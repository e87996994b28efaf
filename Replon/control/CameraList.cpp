/*
 * Rebuilds the camera records from comma-separated strings matched by position: the channel
 * numbers decide how many records there are, and names and ids then fill the same indexes.
 */
#include "Replon/control/CameraList.h"

#include <cstdlib>

namespace replon {

namespace {

// Empty pieces are dropped, so "1,,3" gives the two tokens "1" and "3".
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

void SetCameraList(std::vector<CameraRecord>& cameras, const std::string& channelNumbers,
                   const std::string& cameraNames, const std::string& /*cameraModels*/,
                   const std::string& cameraIds) {
  cameras.clear();
  for (const std::string& t : Tokens(channelNumbers)) {
    if (cameras.size() == kMaxCameraRecords) break;
    CameraRecord r;
    r.channel = static_cast<int>(strtol(t.c_str(), nullptr, 10));
    cameras.push_back(r);
  }
  // A camera without a name is sent as ":::", which holds its place in the list and becomes an
  // empty name here; names beyond the last record are ignored.
  const std::vector<std::string> names = Tokens(cameraNames);
  for (size_t i = 0; i < names.size() && i < cameras.size(); ++i)
    cameras[i].name = names[i] == ":::" ? std::string() : names[i];
  const std::vector<std::string> ids = Tokens(cameraIds);
  for (size_t i = 0; i < ids.size() && i < cameras.size(); ++i) cameras[i].cameraId = static_cast<int>(strtol(ids[i].c_str(), nullptr, 10));
}

}  // namespace replon
