// The server entry's day-log collection and the event-log request against
// a scripted peer: which form of the day list is asked for, the camera
// count, each day's logs read once, today's running recordings closed at
// the present time, and the two forms of the event log.
#include <gtest/gtest.h>

#include <cstring>

#include "Replon/net/RemoteDayLogs.h"
#include "Replon/tests/support/FastTimings.h"
#include "base/MemStream.h"
#include "base/QvClock.h"
#include "clientkit/tests/support/ScriptedQvspPeer.h"

namespace {

using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

const char kDayLogsOk1[] = "QVPP/1.0 200 OK";
const char kDayLogsOk2[] = "QVPP/2.0 200 OK";
const char kRefused2[] = "QVPP/2.0 500 Internal Server Error";

// Copies the object's bytes as they lie in memory, so it suits only values whose memory layout is
// also their wire form. A uint32_t gives 4 bytes in the machine's own byte order.
template <typename T>
std::string DayLogsRaw(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

std::string DayLogsU32(uint32_t v) { return DayLogsRaw(v); }

// A string on the wire is a 4-byte length and then the characters, with no terminator: "Gate"
// takes 8 bytes, "10000" takes 9.
std::string Str(const std::string& s) { return DayLogsU32(static_cast<uint32_t>(s.size())) + s; }

// The body has two parts, each with its own length header. Content-Length covers the names only
// (count 4 + "Gate" 8 = 12 bytes), and the ids behind them are the 9 bytes of
// Camera-ID-Content-Length. Both must be taken from the finished strings, or the reader would
// split the body in the wrong place.
std::string CamInfoReply() {
  const std::string names = DayLogsU32(1) + Str("Gate");
  const std::string ids = Str("10000");
  return QvspReplyHead(kDayLogsOk2, {"CSeq: 0", "QVPP-Version: 2.0", "Include-Camera-ID: 1",
                                     "Content-Length: " + std::to_string(names.size()),
                                     "Camera-ID-Content-Length: " + std::to_string(ids.size())}) +
         names + ids;
}

// A GETDAYLOGS 2.0 reply of the days, as the recorder writes them.
std::string DayLogs2Reply(const std::vector<DayLogEntry>& days) {
  CMemOutStream out(1024);
  out.Put(static_cast<int32_t>(days.size()));
  // The days go through the entry's own serializer behind a 4-byte count, and the length header is
  // measured from the result, so a scripted reply agrees with itself whatever the days hold.
  for (const DayLogEntry& d : days) d.SysSerializeTo(out);
  const std::string body(reinterpret_cast<const char*>(out.GetMemPtr()), out.GetMemSize());
  return QvspReplyHead(kDayLogsOk2, {"CSeq: 1", "Content-Length: " + std::to_string(body.size())}) + body;
}

// The int of each pair is the zero-based camera index. Items of one camera are appended in the
// order given, so a start must be listed before its stop.
DayLogEntry Day(const CDateTime& date, const std::vector<std::pair<int, SystemLogItem>>& items) {
  DayLogEntry d;
  d.m_Date = date;
  for (const auto& i : items) d.m_SysLog[i.first].push_back(i.second);
  return d;
}

// Among the types used here, 1 leaves a camera recording and 0 ends the recording; the test of
// today's recordings depends on that difference.
SystemLogItem Op(const CDateTime& t, int type) {
  SystemLogItem i;
  i.logTime = t;
  i.type = static_cast<ScheduleOperation>(type);
  return i;
}

// One event of the text form. It carries no length: the blank line at the end is what closes the
// block, so blocks can simply be joined one after another.
std::string EventBlock(const std::string& time, int number, int channel, int camera, const std::string& text) {
  return "EventLog-LogTime: " + time + "\r\nEventLog-EventNumber: " + std::to_string(number) +
         "\r\nEventLog-ChannelIndex: " + std::to_string(channel) + "\r\nEventLog-CameraId: " + std::to_string(camera) +
         "\r\nEventLog-Description: " + text + "\r\n\r\n";
}

// A server entry pointed at its own scripted peer. The peer is declared first and therefore
// destroyed last, so it outlives the entry that talks to it. Session number 77 is what the tests
// look for in the User-Session-No header.
struct Entry {
  CScriptedQvspPeer peer;
  replon::ServerEntry entry;
  Entry() {
    entry.address = "127.0.0.1";
    entry.port = static_cast<DWORD>(peer.Port());
    entry.sessionNo = 77;
    entry.serverKind = 1;
    entry.timings = playertest::FastQvppTimings();
  }
};

}  // namespace

TEST(RemoteDayLogs, TheEntryAndItsCollection) {
  replon::ServerEntry e;
  EXPECT_EQ(5160u, e.port);
  EXPECT_EQ(1, e.remotePlayback);
  EXPECT_EQ(1, e.cameraFlags[63]);
  EXPECT_EQ(-1, e.lastValue);
  replon::CQvRemoteDayLogs* logs = e.GetRemoteDayLogs();
  ASSERT_NE(nullptr, logs);
  EXPECT_EQ(logs, e.GetRemoteDayLogs());
  EXPECT_EQ(0, logs->CameraCount());
  // The collection is dropped before the flag is cleared, so the null below shows that no new one
  // is made while remotePlayback is 0.
  e.DropRemoteDayLogs();
  e.remotePlayback = 0;
  EXPECT_EQ(nullptr, e.GetRemoteDayLogs());
}

TEST(RemoteDayLogs, DaysOfTheNewFormOnceWithTheirCameraCount) {
  Entry f;
  const CDateTime day(2012, 4, 6, 0, 0, 0), at(2012, 4, 6, 8, 0, 0);
  f.peer.Push(CamInfoReply());
  // Index 4 is camera 5, and the camera count is the highest index plus one: 4 + 1 = 5, though
  // only two cameras have entries. The day before has no items and still takes a place in the
  // list.
  f.peer.Push(DayLogs2Reply({Day(day, {{0, Op(at, 1)}, {4, Op(at, 2)}}), Day(day - CDateTimeSpan(1, 0, 0, 0), {})}));
  replon::CQvRemoteDayLogs* logs = f.entry.GetRemoteDayLogs();
  ASSERT_TRUE(logs->QueryDBStructure());
  EXPECT_TRUE(logs->QueryDBStructure());  // kept: nothing asked again
  ASSERT_EQ(2u, logs->m_vDayLog.size());
  EXPECT_EQ(5, logs->CameraCount());  // cameras 1 and 5
  EXPECT_EQ(std::vector<std::string>{"Gate"}, f.entry.cameraNames);
  EXPECT_EQ(std::vector<DWORD>{10000}, f.entry.cameraIds);
  const auto sent = f.peer.Wait(2);
  ASSERT_EQ(2u, sent.size());
  // A camera list that was answered leads to the 2.0 form of the day list. The next test has the
  // same request refused and gets the 1.0 form.
  EXPECT_EQ(0u, sent[1].bytes.find("GETDAYLOGS qvpp://127.0.0.1/ QVPP/2.0\r\n"));
}

TEST(RemoteDayLogs, WithoutTheCameraListTheOldFormAndAFailureTriesAgain) {
  Entry f;
  const CDateTime day(2012, 4, 6, 0, 0, 0), at(2012, 4, 6, 8, 0, 0);
  // A refused camera list alone does not fail the query, it only selects the old form. It is the
  // second refusal, of the day list itself, that makes the query return false and leaves
  // m_bStructInit unset.
  f.peer.Push(QvspReplyHead(kRefused2, {"CSeq: 0"}));
  f.peer.Push(QvspReplyHead("QVPP/1.0 500 Internal Server Error", {"CSeq: 1"}));
  replon::CQvRemoteDayLogs* logs = f.entry.GetRemoteDayLogs();
  EXPECT_FALSE(logs->QueryDBStructure());
  EXPECT_FALSE(logs->m_bStructInit);
  // The next query starts again from an empty list.
  std::string rec =
      DayLogsRaw(day) + DayLogsU32(1) + DayLogsU32(2) + DayLogsU32(1) + DayLogsRaw(at) + DayLogsU32(1) + DayLogsU32(0);
  // The retry begins with the camera list again and not with the day list, so a refusal has to be
  // scripted for it here too.
  f.peer.Push(QvspReplyHead(kRefused2, {"CSeq: 2"}));
  // The old form has no Content-Length: Day-Count gives the number of days, and each record comes
  // behind its own 4-byte size. The camera index in the record is 2, hence the count of 3 below.
  f.peer.Push(QvspReplyHead(kDayLogsOk1, {"CSeq: 3", "Day-Count: 1"}) + DayLogsU32(static_cast<uint32_t>(rec.size())) +
              rec);
  ASSERT_TRUE(logs->QueryDBStructure());
  ASSERT_EQ(1u, logs->m_vDayLog.size());
  EXPECT_EQ(3, logs->CameraCount());
  const auto sent = f.peer.Wait(4);
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ(0u, sent[0].bytes.find("GETCAMINFO "));
  EXPECT_EQ(0u, sent[1].bytes.find("GETDAYLOGS qvpp://127.0.0.1/ QVPP/1.0\r\n"));
  EXPECT_EQ(0u, sent[3].bytes.find("GETDAYLOGS qvpp://127.0.0.1/ QVPP/1.0\r\n"));
}

TEST(RemoteDayLogs, EachDaysLogsAreReadOnce) {
  Entry f;
  const CDateTime day(2012, 4, 6, 0, 0, 0), at(2012, 4, 6, 8, 0, 0);
  f.peer.Push(CamInfoReply());
  f.peer.Push(DayLogs2Reply({Day(day, {{0, Op(at, 1)}})}));
  replon::CQvRemoteDayLogs* logs = f.entry.GetRemoteDayLogs();
  ASSERT_TRUE(logs->QueryDBStructure());
  // Outside the list: nothing asked.
  EXPECT_FALSE(logs->QueryEventLog(-1));
  // The list holds one day, so 1 is the first index past its end. No reply is scripted for these
  // calls, and the total of four requests at the end confirms that none was sent.
  EXPECT_FALSE(logs->QueryEventLog(1));
  EXPECT_FALSE(logs->QueryRecordLog(1));
  // The status line says 1.0; it is the QVPP-Version header that announces text blocks. The second
  // block has "null" for its time and must still be counted as an event.
  f.peer.Push(QvspReplyHead(kDayLogsOk1, {"CSeq: 2", "Log-Count: 2", "QVPP-Version: 2.0"}) +
              EventBlock("2012/4/6;9:30:0", 5, 0, 10000, "Motion at the gate") +
              EventBlock("null", 6, 1, 10001, "Input 1"));
  ASSERT_TRUE(logs->QueryEventLog(0));
  EXPECT_TRUE(logs->QueryEventLog(0));
  // Two events and not four: the repeated call returned true from what was kept and appended
  // nothing.
  ASSERT_EQ(2u, logs->Events(0).size());
  const EventLogBasket& e = logs->Events(0)[0];
  EXPECT_TRUE(e.logTime == CDateTime(2012, 4, 6, 9, 30, 0));
  EXPECT_EQ(5, e.eventNumber);
  EXPECT_EQ(10000, e.cameraId);
  EXPECT_EQ("Motion at the gate", std::string(e.description));
  EXPECT_EQ(1, logs->Events(0)[1].channelIndex);
  CMemOutStream rec(256);
  DayLogEntry recorded;
  RecordLogItem span;
  span.startTime = at;
  span.endTime = at + CDateTimeSpan(0, 1, 0, 0);
  recorded.m_RecLog[0].push_back(span);
  recorded.RecSerializeTo(rec);
  const std::string body(reinterpret_cast<const char*>(rec.GetMemPtr()), rec.GetMemSize());
  // The body is one day's serialized recordings, with no day count in front as the day list has.
  f.peer.Push(QvspReplyHead(kDayLogsOk2, {"CSeq: 3", "Content-Length: " + std::to_string(body.size())}) + body);
  ASSERT_TRUE(logs->QueryRecordLog(0));
  EXPECT_TRUE(logs->QueryRecordLog(0));
  ASSERT_EQ(1u, logs->m_vDayLog[0].m_RecLog[0].size());
  const auto sent = f.peer.Wait(4);
  ASSERT_EQ(4u, sent.size());
  // The span runs from the day's midnight to the next midnight, and dates are written without
  // leading zeros. 4294967295 is -1 printed as an unsigned 32-bit number. These requests carry
  // CSeq 0 while the scripted replies say 2 and 3, so the numbers need not agree for a reply to be
  // taken.
  EXPECT_EQ(0u, sent[2].bytes.find("EVENTLOG qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 0\r\nUser-Session-No: 77\r\n"
                                   "Event-Number: -1\r\nChannel-Index: 4294967295\r\nCamera-ID: 4294967295\r\n"
                                   "Start-Date-Time: 2012/4/6;0:0:0\r\nEnd-Date-Time: 2012/4/7;0:0:0\r\n"
                                   "QVPP-Version: 2.0\r\n\r\n"));
  EXPECT_EQ(0u, sent[3].bytes.find("GETRECLOG qvpp://127.0.0.1/ QVPP/2.0\r\nCSeq: 0\r\nUser-Session-No: 77\r\n"
                                   "Date: 2012/4/6\r\n\r\n"));
}

TEST(RemoteDayLogs, TodaysRunningRecordingsEndAtThePresentTime) {
  CQvManualClock clock;
  // With the clock held still, the time read here and the one read inside the query are the same,
  // which the exact comparison below needs. The clock is declared before the override that points
  // to it, so it lives longer.
  CQvClockOverride over(&clock);
  const CDateTime now = CDateTime::GetPresentTime();
  const CDateTime today(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
  const CDateTime earlier = now - CDateTimeSpan(0, 0, 10, 0);
  Entry f;
  f.peer.Push(CamInfoReply());
  // Camera 1 records still; camera 2 stopped; camera 3 starts later than
  // now (a clock moved back); yesterday is left as it is.
  f.peer.Push(
      DayLogs2Reply({Day(today, {{0, Op(earlier, 1)},
                                 {1, Op(earlier, 1)},
                                 {1, Op(earlier, 0)},
                                 {2, Op(now + CDateTimeSpan(0, 0, 5, 0), 1)}}),
                     Day(today - CDateTimeSpan(1, 0, 0, 0), {{0, Op(earlier - CDateTimeSpan(1, 0, 0, 0), 1)}})}));
  replon::CQvRemoteDayLogs* logs = f.entry.GetRemoteDayLogs();
  ASSERT_TRUE(logs->QueryDBStructure());
  const DayLogEntry& d = logs->m_vDayLog[0];
  // Camera 1 had only its start at now minus ten minutes, so a stop at now is added and one item
  // becomes two. Camera 2 already ends with a stop and keeps two. Camera 3 starts five minutes
  // after now; a stop at now would come before its start, so it keeps one.
  ASSERT_EQ(2u, d.m_SysLog[0].size());
  EXPECT_TRUE(d.m_SysLog[0][1].logTime == now);
  EXPECT_EQ(0, static_cast<int>(d.m_SysLog[0][1].type));
  EXPECT_EQ(2u, d.m_SysLog[1].size());
  EXPECT_EQ(1u, d.m_SysLog[2].size());
  EXPECT_EQ(1u, logs->m_vDayLog[1].m_SysLog[0].size());
}

TEST(EventLogRequest, BinaryAndTextForms) {
  CScriptedQvspPeer peer;
  replon::CQVPPClient client;
  client.SetPort(peer.Port());
  client.SetTimings(playertest::FastQvppTimings());
  const std::string url = playertest::QvppUrl();
  const CDateTime t(2012, 4, 6, 9, 0, 0);
  // The old binary form: no version in the reply.
  peer.Push(QvspReplyHead(kDayLogsOk1, {"CSeq: 0", "Log-Count: 1"}) + DayLogsRaw(t) + DayLogsU32(7) + DayLogsU32(2) +
            Str("Tamper"));
  std::vector<EventLogBasket> events;
  int textForm = 0;
  const int number = 7;
  const DWORD camera = 10002;
  CDateTime open;
  // A time with null status leaves that end of the span open and is sent as the word "null".
  open.SetStatus(CDateTime::null);
  ASSERT_TRUE(client.EventLog(url, 77, &number, &camera, t, open, events, nullptr, textForm));
  EXPECT_EQ(0, textForm);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(7, events[0].eventNumber);
  EXPECT_EQ(2, events[0].channelIndex);
  // The binary record is time, event number, channel index and description. It has no camera id,
  // so that field reads 0.
  EXPECT_EQ(0, events[0].cameraId);
  EXPECT_EQ("Tamper", std::string(events[0].description));
  // With the flag set, text blocks are read though the reply names no version.
  textForm = 1;
  peer.Push(QvspReplyHead(kDayLogsOk1, {"CSeq: 1", "Log-Count: 1"}) +
            EventBlock("2012/4/6;9:1:0", 3, 0, 10000, "Moved"));
  ASSERT_TRUE(client.EventLog(url, 77, nullptr, nullptr, t, t, events, nullptr, textForm));
  // EventLog appends to the vector it is given and does not clear it: 1 + 1 = 2, with the new
  // event at index 1.
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("Moved", std::string(events[1].description));
  // Replies that lie fail; what came before stays.
  for (const std::string& reply :
       {QvspReplyHead(kDayLogsOk1, {"CSeq: 2"}), QvspReplyHead(kDayLogsOk1, {"CSeq: 2", "Log-Count: -1"}),
        QvspReplyHead(kDayLogsOk1, {"CSeq: 2", "Log-Count: 1", "Content-Length: -4"}),
        QvspReplyHead(kDayLogsOk1, {"CSeq: 2", "Log-Count: 1"}) + DayLogsRaw(t) + DayLogsU32(1) + DayLogsU32(0) +
            DayLogsU32(0x7FFFFFFF)}) {
    // The flag starts from 0 on each pass, so the last reply is read as binary. Its description
    // claims 0x7FFFFFFF bytes and none follow.
    int form = 0;
    peer.Push(reply);
    EXPECT_FALSE(client.EventLog(url, 77, nullptr, nullptr, t, t, events, nullptr, form));
  }
  // The last reply delivered a time, a number and a channel before it failed, yet no half-read
  // event was added.
  EXPECT_EQ(2u, events.size());
  const auto sent = peer.Wait(2);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_NE(std::string::npos, sent[0].bytes.find("Event-Number: 7\r\nChannel-Index: 4294967295\r\nCamera-ID: 10002\r\n"
                                                  "Start-Date-Time: 2012/4/6;9:0:0\r\nEnd-Date-Time: null\r\n"));
}
