// A fake 6000-series camera: the control tunnel (GET /cgi-bin/control.cgi
// carries length-framed replies down, POST carries Base64 requests up) and
// the media channel (GET /cgi-bin/downstream.cgi), with the faults the tests
// need. It answers SETUP, START_STREAM, GET_LOCATION and STOP_STREAM, logs
// every decoded request with its arrival time, and streams the script's
// media after START_STREAM, then whatever the test pushes.
//
// The camera is strict: a channel head that is not the recorder's (the two
// control heads with one session cookie, the media head with the SID the
// control answer gave) and a request that is not one of SETUP (CSeq 1),
// START_STREAM and STOP_STREAM (the script's session, the CSeq that follows),
// GET_LOCATION, KEEP_ALIVE, FORCE_INTRA and CLOSE, each as the recorder
// words it, is not answered: the camera closes that connection and fails
// the test with the text when it is destroyed.
//
// Thread-safe: the test thread configures (before the client connects),
// pushes and reads the log while connection threads serve.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"

namespace vivotest {

struct Vivo6000Script {
  int sid = 17;            // "SID :" of the control answer
  bool controlSid = true;  // false: the control answer has no "SID :"
  int mediaSid = 99;       // "SID :" of the media answer
  int session = 4321;
  int setupStatus = 200;
  int setupCSeqDelta = 0;                                    // added to the CSeq the SETUP reply quotes
  std::string chDir = "downstream";                          // of MEDIA_CH_ACK and START_STREAM_ACK
  std::string accept = "audio/aac,audio/g7221,video/mp4v,";  // named in the SETUP reply
  std::string media;                                         // sent after START_STREAM
  int replyGapMs = 0;                                        // > 0: control replies trickled, one byte per gap
};

// A media packet: 5-byte header (length, sequence, kind 1 audio / 2 video,
// flag) and payload.
std::string Packet6000(int kind, int flag, const std::string& payload, int seq = 0);
// The 20-byte frame header. frameSize: the bytes after its own field.
std::string FrameHeader6000(size_t frameSize, const char* type, int pictureType, int inputs, int byte10,
                            unsigned seconds, int ms, int userWords);
// A whole frame's payload: header, user data and bitstream (byte 10 0x30:
// both flags set, plus outputs << 6).
std::string Frame6000(const char* type, const std::string& bits, const std::string& user = "", int inputs = 0,
                      int outputs = 0, int ms = 0);

class CVivo6000Fake {
 public:
  explicit CVivo6000Fake(const Vivo6000Script& script = Vivo6000Script());
  ~CVivo6000Fake();

  // The heads and requests the camera did not know, taken for a test that
  // sends them on purpose; they are not reported then.
  std::vector<std::string> TakeUnexpected();

  int Port() const { return m_server.Port(); }
  // Decoded control requests in order.
  std::vector<std::string> Requests() const;
  std::vector<uint64_t> RequestTimes() const;
  // The Base64 texts as they came, in order.
  std::vector<std::string> RawRequests() const;
  // HTTP heads by channel: "down", "up", "media".
  std::string Head(const std::string& channel) const;
  size_t Count(const std::string& prefix) const;
  bool WaitCount(const std::string& prefix, size_t n, int ms = 5000) const;
  // Any other request whose target starts with prefix gets answer (whole
  // answer text), then the connection closes.
  void Page(const std::string& prefix, const std::string& answer);
  // The same, answered delayMs after the request (a camera slow to answer).
  void Page(const std::string& prefix, const std::string& answer, int delayMs);
  // The requests for pages whose target starts with prefix so far.
  size_t PageRequests(const std::string& prefix) const;
  // More media on the open media channel.
  void Push(const std::string& bytes);
  void Stop() { m_server.Stop(); }

 private:
  void Serve(camkittest::CFakeConn& c);
  void ServeDown(camkittest::CFakeConn& c);
  void ServeUp(camkittest::CFakeConn& c);
  void ServeMedia(camkittest::CFakeConn& c);
  void Reply(const std::string& text);
  // Whether request is one the recorder sends now.
  bool KnownRequest(const std::string& request) const REQUIRES(m_mutex);

  const Vivo6000Script m_script;
  mutable CMutex m_mutex;
  std::condition_variable_any m_changed;
  std::vector<std::string> m_requests GUARDED_BY(m_mutex);
  std::vector<std::string> m_raw GUARDED_BY(m_mutex);
  std::vector<uint64_t> m_times GUARDED_BY(m_mutex);
  std::vector<std::pair<std::string, std::string>> m_heads GUARDED_BY(m_mutex);
  std::deque<std::string> m_replies GUARDED_BY(m_mutex);
  std::deque<std::string> m_media GUARDED_BY(m_mutex);
  std::vector<std::pair<std::string, std::string>> m_pages GUARDED_BY(m_mutex);
  std::map<std::string, int> m_pageDelays GUARDED_BY(m_mutex);  // by prefix, ms
  bool m_started GUARDED_BY(m_mutex) = false;
  int m_setupCSeq GUARDED_BY(m_mutex) = 0;
  int m_startCSeq GUARDED_BY(m_mutex) = 0;   // of the last START_STREAM, 0 before one
  std::string m_cookie GUARDED_BY(m_mutex);  // x-sessioncookie of the first control head
  std::vector<std::string> m_unexpected GUARDED_BY(m_mutex);
  camkittest::CFakeTcpServer m_server;  // last: its threads use the members above
};

}  // namespace vivotest
