/*
 * Keeps the latest picture's figures for each channel and counts frames per wall-clock second when
 * the setting is on. The engine's callback checks its arguments and passes them to Store, which
 * writes one channel's set under the lock; Read copies a set out under the same lock, so a reader
 * gets figures from a single picture. Clear puts all channels back to their starting state.
 */
#include "Replon/viewer/OsdStatistics.h"

#include <cstring>

#include "base/QvClock.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/res/QvConfig.h"

namespace replon {

namespace ck = clientkit;

CQvOSD::CQvOSD() : CQvOSD(ReadStatisticsSetting(), nullptr) {}

CQvOSD::CQvOSD(bool statisticsEnabled, WallClock clock) : m_bStatistics(statisticsEnabled), m_clock(std::move(clock)) {
  // An empty std::function would throw when called, so a null clock is replaced before the first
  // frame.
  if (!m_clock) m_clock = [] { return static_cast<int64_t>(QvWallSeconds()); };
}

CQvOSD::~CQvOSD() = default;

bool CQvOSD::ReadStatisticsSetting() {
  const std::string key = std::string("SOFTWARE\\") + ck::QvConfig().GetDeveloperName();
  DWORD type = ck::REG_NONE;
  std::string data;
  if (!ck::CFileRegistry::QueryValue(ck::RegHive::LocalMachine, key, "OSDStatistics", type, data)) return false;
  // Type and size are checked first, so a text value "1" does not switch the statistics on.
  if (type != ck::REG_DWORD || data.size() != 4) return false;
  DWORD value = 0;
  ck::CFileRegistry::QueryDword(ck::RegHive::LocalMachine, key, "OSDStatistics", value);
  return value == 1;
}

void CQvOSD::OnFrameStatistics(int channel, BYTE*, int first, int second, DWORD, const char* description,
                               const ck::CDateTime& frameTime, int third, void* holder) {
  // Store indexes its arrays unchecked and relies on this test.
  if (holder == nullptr || channel < 0 || channel >= kOsdChannels) return;
  static_cast<CQvOSD*>(holder)->Store(channel, first, second, description, frameTime, third);
}

void CQvOSD::Store(int ch, int first, int second, const char* description, const ck::CDateTime& frameTime, int third) {
  // The clock is read outside the lock: readers never wait on it.
  const int64_t now = m_bStatistics ? m_clock() : 0;
  std::lock_guard<std::mutex> lock(m_lock);
  m_first[ch] = first;
  m_second[ch] = second;
  m_third[ch] = third;
  m_frameTime[ch] = frameTime;
  const char* text = description != nullptr ? description : "";
  // Stops at the limit even if no terminator comes sooner, leaving room for the one written below.
  const size_t n = strnlen(text, kDescriptionChars);
  memcpy(m_description[ch], text, n);
  m_description[ch][n] = '\0';
  if (!m_bStatistics) return;
  // A clock set back counts on into the same second until it passes it.
  if (now > m_lastSecond[ch]) {
    m_lastSecond[ch] = now;
    m_framesPerSecond[ch] = m_frameCounter[ch];
    m_frameCounter[ch] = 0;
  }
  // With 25 frames in second 100, the first frame of second 101 publishes 25 and restarts the
  // count at 1. The rollover needs a frame, so a channel that stops keeps its last figure until
  // Clear.
  ++m_frameCounter[ch];
}

bool CQvOSD::Read(int ch, ChannelStatistics& out) const {
  if (ch < 0 || ch >= kOsdChannels) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  out.first = m_first[ch];
  out.second = m_second[ch];
  out.third = m_third[ch];
  out.description = m_description[ch];
  out.frameTime = m_frameTime[ch];
  out.framesPerSecond = m_framesPerSecond[ch];
  return true;
}

void CQvOSD::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (int ch = 0; ch < kOsdChannels; ++ch) {
    m_first[ch] = m_second[ch] = m_third[ch] = 0;
    m_description[ch][0] = '\0';
    m_frameTime[ch] = ck::CDateTime();
    m_lastSecond[ch] = 0;
    m_frameCounter[ch] = m_framesPerSecond[ch] = 0;
  }
}

}  // namespace replon
