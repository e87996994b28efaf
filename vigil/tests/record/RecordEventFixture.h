// The fixture of the recording-on-events tests: channel 0 fed with 40 ms
// frames (an I-frame every 50), an I/O-box input item as its event, a moved
// clock in a time zone with daylight saving.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "support/TestRoot.h"

namespace recordtest {

constexpr DWORD kBoxId = 12345;

class EventTest : public ::testing::Test {
 protected:
  EventTest() : m_tz(kZoneWithDst), m_clockOverride(&m_clock) {
    m_clock.SetWallSeconds(LocalTime(2010, 3, 4, 12, 0, 0));
    g_statInfo.g_IOBOXDeviceID[0] = kBoxId;
    g_InputPinEnable[MAX_NUM_OF_IPCAM] = 1;
    g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0;
  }
  ~EventTest() override {
    g_statInfo.g_IOBOXDeviceID[0] = 0;
    g_InputPinEnable[MAX_NUM_OF_IPCAM] = 0;
    g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = 0;
  }
  std::string Store() { return m_root.Path("/mnt/HD/HD_a2/VIDEODATA"); }
  static SchedSlice Slice(ScheduleOperation op, int pin = 0, DWORD box = kBoxId) {
    SchedSlice s;
    s.Reset();
    s.operation = op;
    EventRecordItem item;
    item.category = Category_Digital_Input;
    item.type = Digital_Input;
    item.diPin = pin;
    item.deviceID = static_cast<int>(box);
    s.vEventRecordItems.push_back(item);
    return s;
  }
  void Alert(bool on) { g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM] = on ? 1 : 0; }
  // One video frame of channel 0 (I every 50, 40 ms apart); returns its sequence number.
  uint32_t Frame(CRecordFileManager& m) {
    const bool iframe = m_seq % 50 == 0;
    const PacketType t = iframe ? kPACKET_TYPE_I : kPACKET_TYPE_P;
    SyntheticPacket p = MakePacket(0, m_seq, t, 40, m_filler);
    m.HandlePacket(0, p.header, 12, p.payload.data(), static_cast<int>(p.payload.size()), t, FALSE, 0);
    m_clock.Advance(40);
    return m_seq++;
  }
  std::vector<uint32_t> Recorded() { return SequenceByStart(Store(), 0); }
  std::vector<std::string> Days() { return SortedNames(Store()); }

  CScopedTimeZone m_tz;
  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  uint32_t m_seq = 0;
  size_t m_filler = 30;  // payload bytes per frame beyond sequence and CRC
};

}  // namespace recordtest
