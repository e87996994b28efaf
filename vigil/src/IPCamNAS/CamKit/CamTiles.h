// The two sub-stream tiles (CIF, QCIF) of a driver that feeds both from one
// shared source (a second stream, snapshots or the main stream's pictures).
//
// The frame path marks a tile connected with every picture it is handed, so
// a picture handed to a tile nobody asked for, or to one that has ended,
// would mark it connected again; a source shared until its last tile ends
// would then never stop. CCamTiles hands pictures only to tiles that are not
// disconnected, and orders a tile's end against its pictures under one lock,
// so that no picture lands after the end.
//
// The driver marks a tile connecting itself when it is asked for (only that
// tile); End marks it disconnected. Thread-safe: pictures come on the
// source's thread, ends on the monitor's.
#pragma once

#include <mutex>

#include "core/IPCamBaseLite.h"

class CCamTiles {
 public:
  // Marks the tile disconnected; it gets no picture afterwards.
  void End(CIPCamBaseLite* cam, DUAL_STREAM_TYPE kind);
  // Hands the picture to the tile's sub-stream unless the tile is
  // disconnected.
  void Deliver(CIPCamBaseLite* cam, DUAL_STREAM_TYPE kind, BYTE* data, int length, BOOL isAudio, DWORD time);

 private:
  std::mutex m_lock;  // orders End against Deliver
};
