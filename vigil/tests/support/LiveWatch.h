// Tests that look at what the frame path handed the live pools watch every
// camera, as a viewer does: a pool keeps a camera nobody reads only from its
// newest key picture on.
#pragma once

#include "core/IPCamConstLite.h"
#include "servers/QVSPServer.h"

namespace vigiltest {

inline void WatchEveryLiveCamera(CQVSPServer* server) {
  for (eLiveSourceType type : {kLiveSourceOriginal, kLiveSourceCIF, kLiveSourceQCIF}) {
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) server->GetLiveSource(type)->AddReader(ch);
  }
}

}  // namespace vigiltest
