// EMapIndicator: one indicator of an e-map (a device placed on a map, or a
// map itself), and the device-id ranges that tell cameras, I/O pins and POS
// devices apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vistel {

constexpr int kEMapFirstIOId = 50000;
constexpr int kEMapFirstPosId = 70000;
// Map records a recorder's e-map may hold, the root included.
constexpr int kEMapMaxMaps = 10;

inline bool IsEMapIODevice(int id) { return id >= kEMapFirstIOId && id < kEMapFirstPosId; }
inline bool IsEMapPosDevice(int id) { return id >= kEMapFirstPosId; }

struct EMapIndicator {
  int32_t DeviceID = -1;
  float x = 0.0f;
  float y = 0.0f;
  int32_t direction = 0;  // degrees clockwise, steps of 45
  int32_t state = 0;      // run time only: 1 alarm or pin on
  std::string sParentMapName;
  int32_t bPOS = 0;
  int32_t bIO = 0;
  int32_t bMap = 0;
  int32_t bMapRoot = 0;
  std::string sMapName;
  std::string sMapImageFileName;  // in memory the full local path
  void* hTreeItem = nullptr;      // run time only: the map's item in the device tree

  bool IsCamera() const { return !bMap && !bIO && !bPOS; }
};

// Slots of deleted records are null until the delete compacts the list.
typedef std::vector<std::unique_ptr<EMapIndicator>> EMapIndicatorList;

}  // namespace vistel
