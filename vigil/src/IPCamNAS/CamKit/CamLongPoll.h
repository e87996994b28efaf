// CCamLongPollReader: the kit's event reader for cameras that answer a
// request only when something happens (a long poll): it asks, waits for
// the answer, hands its text on and asks again. Credentials go as Basic or,
// when the camera challenges, as Digest (see CCamHttpClient); the camera's
// cookies are sent back.
//
// The answer's text is handed on as it arrives, a read at a time but only
// over whole lines (CCamLineJoiner); the last line counts as whole when the
// camera closes the answer. Each poll is one bounded exchange: its head
// must come within the poll wait, all of it within twice that, so a
// trickling camera fails like a silent one. After a failed poll (no
// connection, another status than 200, a broken answer) the reader pauses
// the timing table's failurePauseMs before it asks again, watching for a
// stop.
//
// Threads: Connect and Disconnect on the owner's thread; OnEventText on the
// worker. Disconnect shuts the connection down, so a poll in progress ends
// at once.
#pragma once

#include <string>

#include "IPCamNAS/CamKit/CamCall.h"
#include "IPCamNAS/CamKit/CamLines.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"

class CCamLongPollReader : public CCamStreamReceiver {
 public:
  CCamLongPollReader();
  ~CCamLongPollReader() override;

  // FALSE when running, for a host, account or path that is not terminated
  // within 128 bytes (path 1024) or would break the request; else starts
  // polling path, each answer waited for up to pollMs.
  BOOL Connect(const char* host, long port, const char* user, const char* password, const char* path, DWORD pollMs);

 protected:
  // Whole lines of event text; false ends the reader (it idles until
  // Disconnect).
  virtual bool OnEventText(const char* text) = 0;

 private:
  void RunStream() override;
  // One poll; false when it failed.
  bool Poll(bool* stop);

  CCamHttpClient m_client;
  std::string m_path;
  DWORD m_pollMs = 0;
  CCamLineJoiner m_lines{4096};
};
