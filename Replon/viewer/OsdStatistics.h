// CQvOSD: the per-channel figures the playback engine reports for every
// picture it shows (picture size, camera name, camera id, picture time)
// and, when the machine's "OSDStatistics" setting is on, the frames each
// channel showed in the last whole second of the wall clock. The grid's
// overlay reads them to draw a channel's OSD lines.
//
// Threads: the engine thread reports (OnFrameStatistics); any thread
// reads. One short lock per holder keeps each channel's set whole.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/Types.h"
#include "clientkit/res/DateTime.h"

namespace replon {

constexpr int kOsdChannels = 64;

struct ChannelStatistics {
  int first = 0;            // picture width
  int second = 0;           // picture height
  int third = 0;            // camera id
  std::string description;  // camera name, at most 47 characters
  clientkit::CDateTime frameTime;
  int framesPerSecond = 0;
};

class CQvOSD {
 public:
  // Seconds since 1970.
  using WallClock = std::function<int64_t()>;
  static constexpr size_t kDescriptionChars = 47;

  // The setting from the registry and the clock seam's wall time.
  CQvOSD();
  // A given setting and clock (null: the clock seam's wall time).
  CQvOSD(bool statisticsEnabled, WallClock clock);
  virtual ~CQvOSD();
  CQvOSD(const CQvOSD&) = delete;
  CQvOSD& operator=(const CQvOSD&) = delete;

  // HKEY_LOCAL_MACHINE\SOFTWARE\<developer> "OSDStatistics": on only as the
  // 32-bit number 1.
  static bool ReadStatisticsSetting();

  // The engine's statistics entry (its OSD callback); holder is the CQvOSD.
  // Channels outside 0-63 are ignored.
  static void OnFrameStatistics(int channel, BYTE* reserved, int first, int second, DWORD reserved2,
                                const char* description, const clientkit::CDateTime& frameTime, int third,
                                void* holder);

  // A copy of the channel's figures; false outside 0-63.
  bool Read(int channel, ChannelStatistics& out) const;
  // Forgets every channel's figures: what stopped or closed shows no OSD
  // of its last picture over a pane without it.
  void Clear();
  bool StatisticsEnabled() const { return m_bStatistics; }

  int m_nMode = 1;

 private:
  void Store(int channel, int first, int second, const char* description, const clientkit::CDateTime& frameTime,
             int third);

  const bool m_bStatistics;
  WallClock m_clock;
  mutable std::mutex m_lock;
  int m_first[kOsdChannels] = {};
  int m_second[kOsdChannels] = {};
  char m_description[kOsdChannels][kDescriptionChars + 1] = {};
  int m_third[kOsdChannels] = {};
  clientkit::CDateTime m_frameTime[kOsdChannels];
  int64_t m_lastSecond[kOsdChannels] = {};
  int m_frameCounter[kOsdChannels] = {};
  int m_framesPerSecond[kOsdChannels] = {};
};

}  // namespace replon
