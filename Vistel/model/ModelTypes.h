// Records the viewer and the recorder model share: the page tree's item
// record and a camera's fisheye view position.
#pragma once

#include <cstdint>

namespace vistel {

// What a tree item's camera does (its nKind).
enum class TreeItemKind : int32_t {
  kPlaying = 0,
  kStopped = 1,
  kDropped = 2,  // disconnected: nothing to show
};

// One item of the viewer's page tree: nine 32-bit words. The tree item
// table reads server id, camera id, item id and stream; the others are the
// viewer's display values, copied whole.
struct TreeItemInfo {
  int32_t nServerId = -1;
  int32_t nCameraId = -1;
  int32_t nItemId = -1;  // the tree's handle of the item
  int32_t nDisplay1 = 0;
  int32_t nKind = 2;  // a TreeItemKind
  int32_t nDisplay2 = 0;
  int32_t nDisplay3 = -1;
  int32_t nDisplay4 = 0;
  int32_t nStream = -1;  // 1 for a camera's first view, 2, 3, ... for its copies
};
static_assert(sizeof(TreeItemInfo) == 36, "nine words");

// A camera's fisheye view: three header words (the third is the mount:
// 0 Wall, 1 Ceiling, 2 Ground), then the pan, tilt and zoom of four views.
struct IMVViewPosition {
  int32_t nHeader0 = 0;
  int32_t nHeader1 = 0;
  int32_t nMount = 0;
  float fPan[4] = {0, 0, 0, 0};
  float fTilt[4] = {37.47f, 37.47f, 37.47f, 37.47f};
  float fZoom[4] = {90.0f, 90.0f, 90.0f, 90.0f};
  void Reset() { *this = IMVViewPosition(); }
};
static_assert(sizeof(IMVViewPosition) == 60, "fifteen four-byte values");

}  // namespace vistel
