// ILiveEventRules: what the live server asks of the event engine, which sits
// above it: whether an event's rule is enabled (told to a viewer at login
// and when a stream starts) and the I/O boxes' on-screen notices. The
// daemon's start-up registers the engine with the server
// (CQVSPServer::SetEventRules).
//
// Threads: called on the live server's connection and accept threads.
#pragma once

#include "base/Types.h"
#include "formats/EventKinds.h"

class ILiveEventRules {
 public:
  virtual ~ILiveEventRules() = default;
  virtual BOOL IsEventEnabled(EVENT_CATEGORY category, EVENT_TYPE type, const void* extraInfo, int extraInfoLen) = 0;
  virtual BOOL TriggerIOBOXOnScreenNotify(EVENT_CATEGORY category, EVENT_TYPE type) = 0;
};
