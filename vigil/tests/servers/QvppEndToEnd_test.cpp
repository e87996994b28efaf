// The replay camera recorded through the real store on a moved clock, then
// played back over QVPP: every packet of the record files arrives, byte for
// byte, in order, each video frame with its time; seeks land on I-frames.
#include <gtest/gtest.h>

#include "base/MemStream.h"
#include "record/RecordFileManager.h"
#include "record/RecordTestSupport.h"
#include "servers/QvppTestSupport.h"

namespace {

using namespace qvpptest;

class QvppEndToEnd : public QvppServerTest {};

TEST_F(QvppEndToEnd, PlaysWhatTheStoreWroteAcrossSplitsAndAnHour) {
  m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2010, 3, 4, 10, 57, 0));
  {
    CRecordFileManager store;
    recordtest::Feeder f(store, m_clock);
    f.Start(0);
    f.Start(4);
    f.Run(8000);  // over five minutes: a split and 11:00
    store.StopAll();
  }
  // The files and their packets as the store wrote them.
  const std::vector<std::string> rel = ListChannelRecordFiles(Store().c_str(), 0, false);
  ASSERT_GE(rel.size(), 2u);
  std::string expected;
  std::vector<RecordFileScan> scans(rel.size());
  for (size_t i = 0; i < rel.size(); ++i) {
    const std::string path = Store() + "/" + rel[i];
    ASSERT_TRUE(ScanRecordFile(path.c_str(), scans[i]));
    const std::string bytes = vigiltest::ReadFile(path);
    expected += bytes.substr(64, scans[i].packetsEnd - 64);
  }
  EXPECT_NE(rel.front().substr(0, 20), rel.back().substr(0, 20));  // another hour folder
  // Audio after the last video packet has no frame to travel with.
  for (auto it = scans.back().packets.rbegin(); it != scans.back().packets.rend() && !IsVideoPacketType(it->type);
       ++it) {
    expected.resize(expected.size() - 12 - it->size);
  }

  const DWORD no = Login();
  vigiltest::QvspReply days = Request("GETDAYLOGS", "QVPP/2.0", Session(no));
  ASSERT_EQ(200, days.code);
  CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(days.body.data()), static_cast<DWORD>(days.body.size()));
  int32_t count = 0;
  in.Get(count);
  ASSERT_EQ(1, count);
  DayLogEntry day;
  ASSERT_TRUE(day.SysSerializeFrom(in));
  EXPECT_EQ(4, day.m_Date.GetDay());
  ASSERT_EQ(2u, day.m_SysLog[0].size());
  EXPECT_EQ(2u, day.m_SysLog[4].size());
  vigiltest::QvspReply spans = Request("GETRECLOG", "QVPP/2.0", Session(no) + "Date: 2010/3/4\r\n");
  ASSERT_EQ(200, spans.code);
  in.SetMemInput(reinterpret_cast<const BYTE*>(spans.body.data()), static_cast<DWORD>(spans.body.size()));
  ASSERT_TRUE(day.RecSerializeFrom(in));
  ASSERT_EQ(rel.size(), day.m_RecLog[0].size());

  SetupResult s = qvpptest::Setup(m_port, no, 0, "2010/3/4;10:57:00", "2010/3/4;11:10:00");
  ASSERT_EQ(static_cast<long>(rel.size()), s.reply.Number("File-Count"));
  ASSERT_EQ(1u, s.flag);
  std::string got;
  std::vector<int32_t> times, wantTimes;
  for (size_t i = 0; i < scans.size(); ++i) {
    int32_t t = s.files[i].offset;
    for (const RecordPacketInfo& p : scans[i].packets) {
      if (!IsVideoPacketType(p.type)) continue;
      wantTimes.push_back(t);
      t += static_cast<int32_t>(p.time_stamp);
    }
  }
  for (int i = 0; i < 100000; ++i) {
    const FrameReply f = NextFrame(*s.conn, no, true);
    ASSERT_TRUE(f.ok);
    if (f.frame.empty()) break;
    got += f.frame;
    times.insert(times.end(), f.times.begin(), f.times.end());
  }
  EXPECT_EQ(expected.size(), got.size());
  EXPECT_TRUE(expected == got);
  EXPECT_EQ(wantTimes, times);

  // Seeks land on the recorded I-frames.
  for (int32_t to : {0, 150000, 301999, 302001, 315000}) {
    SCOPED_TRACE(to);
    s.conn->Send(StreamRequest("SEEK", no, "Seek-Time: " + std::to_string(to) + "\r\n"));
    vigiltest::QvspReply r = s.conn->ReadReply(5000);
    ASSERT_EQ(200, r.code);
    const int32_t landed = static_cast<int32_t>(r.Number("Seek-Time"));
    EXPECT_LE(landed, std::max(to, 0));
    const FrameReply f = NextFrame(*s.conn, no, true);
    ASSERT_TRUE(f.ok);
    ASSERT_GE(f.frame.size(), 12u);
    WORD type = 0;
    memcpy(&type, &f.frame[2], 2);
    EXPECT_TRUE(IsIFramePacketType(type));
    EXPECT_EQ(landed, f.desc[2]);
    EXPECT_NE(std::string::npos, expected.find(f.frame));
  }
}

}  // namespace
