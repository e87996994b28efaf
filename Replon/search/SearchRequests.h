// What the search dialogs and the viewer hand the playback engine, in the
// dialogs' own terms: the open request of a range and a camera mask
// (PlaybackOpenParams) and the POS search request (search::PlaybackRequest;
// the engine's PlaybackRequest is its open request). Each turns into the
// engine's record with ToEngine; the engine works on its own copy.
//
// Also the dialogs' copy of a server's day list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Replon/engine/H264Player.h"
#include "formats/QvDayLog.h"

namespace replon {

struct PlaybackOpenParams {
  clientkit::CDateTime m_startTime, m_endTime;
  int m_nReserved[3] = {0, 0, 0};
  uint64_t m_cameraMask = 0;  // bit n: camera slot n; the engine opens at most 16
  BOOL m_bWait = TRUE;
  BOOL m_bShowProgress = TRUE;
  BOOL m_bDeviceIds = FALSE;  // cameras named 10000 + channel (Sentrio recorders)

  PlaybackRequest ToEngine() const;
};

namespace search {

// A POS search: the devices, a keyword (empty: none) and the range.
struct PlaybackRequest {
  clientkit::CDateTime m_startTime, m_endTime;
  std::vector<int32_t> m_ids;
  std::string m_text;
  BOOL m_bWait = TRUE;
  BOOL m_bShowProgress = TRUE;

  PosSearchRequest ToEngine() const;
};

}  // namespace search

// The dialog's own list: each day with its date and display flags, and the
// operations of the camera slots the server reports (bit n of present:
// slot n); periods and events are not copied and their load flags stay 0.
std::vector<DayLogEntry> CopyDayList(const std::vector<DayLogEntry>& days, uint64_t present);

}  // namespace replon
