// The brand searchers' shared pieces: CameraInfo, one camera a searcher
// found, and IPCamSearchBase, the interface every brand searcher implements
// with its list of hosts already reported.
//
// Threads: a searcher is driven by one thread (the device finder's); the
// host list alone is guarded, so IsNewHost and AddHost may run anywhere.
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

// How a camera was found.
enum SearchType { kUPnP = 0, kVendor = 1 };

struct CameraInfo {
  QvString vendor;  // brand name as the brand list spells it ("Tolmo")
  QvString model;
  QvString ip;  // dotted IPv4
  int http_port = 0;
  QvString mac;  // 12 upper-case hexadecimal digits
  SearchType stype = kUPnP;
  QvString url;  // description address of an SSDP device; searchers leave it
};

class IPCamSearchBase {
 public:
  IPCamSearchBase() = default;
  virtual ~IPCamSearchBase();
  IPCamSearchBase(const IPCamSearchBase&) = delete;
  IPCamSearchBase& operator=(const IPCamSearchBase&) = delete;

  // Releases what an earlier Initialize made, then opens the sockets; TRUE
  // when those the searcher needs were made.
  virtual BOOL Initialize() = 0;
  // Closes the sockets; harmless without any.
  virtual void Uninitialize() = 0;
  // Sends the probe once; TRUE when the whole probe went out.
  virtual BOOL Discover() = 0;
  // At most one waiting datagram per socket; TRUE with info filled for a new
  // camera, FALSE otherwise (also for nothing waiting). Returns within a few
  // milliseconds, so callers drain it in a loop.
  virtual BOOL GetResult(CameraInfo& info) = 0;

  // FALSE for null; TRUE when host is not yet listed.
  BOOL IsNewHost(const char* host);
  // FALSE for null; lists host once, TRUE whether or not it was new.
  BOOL AddHost(const char* host);

 private:
  CQvCritSec cs;
  std::vector<QvString> found_hosts GUARDED_BY(cs);
};
