// Shared by the live engine tests: virtual camera records and view managers
// filled the way the viewer's settings loader fills them.
#pragma once

#include <vector>

#include "Vistel/live/ViewMgr.h"

namespace livetest {

// A record for camera key (container id the same unless given).
inline vistel::GridInfo* Camera(int key, int server = 1, int container = -2) {
  auto* g = new vistel::GridInfo;
  g->CameraKey = key;
  g->ServerKey = server;
  g->ContainerID = container == -2 ? key : container;
  return g;
}

// n cameras with keys and container ids 0..n-1 handed to the manager.
inline void AddCameras(vistel::CViewMgr& v, int n) {
  for (int i = 0; i < n; ++i) v.NotifyVirtualCamera(Camera(i));
}

// The container id each pane of the current layout shows, -1 for empty.
inline std::vector<int> Page(vistel::CViewMgr& v) {
  std::vector<int> out;
  const int layout = v.GetLayoutIndex();
  for (int p = 0; p < v.GetPaneCount(layout); ++p) {
    const vistel::GridInfo* g = v.GetPaneObject(layout, p);
    out.push_back(g != nullptr ? g->ContainerID : -1);
  }
  return out;
}

}  // namespace livetest
