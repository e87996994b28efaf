// A QVSP viewer of our own for the server tests, written from the protocol's
// byte layouts: text requests and replies over loopback, and the media
// stream of a SETUP connection in its 1.0 and 2.0 forms. Every wait is an
// argument, so tests choose how long a silence counts.
//
// Not thread-safe: one client per thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vigiltest {

// One parsed reply: status line, headers, body (Content-Length bytes).
struct QvspReply {
  bool ok = false;  // a whole reply head arrived
  std::string raw;  // head and body as received
  std::string version;
  int code = 0;
  std::map<std::string, std::string> headers;  // first occurrence of each key
  std::string body;
  // The header's value, "" when absent.
  std::string Header(const std::string& key) const;
  long Number(const std::string& key) const { return std::stol("0" + Header(key)); }
};

// One media packet as it travels.
struct QvspMediaPacket {
  // 2.0 only: the fields of the 28-byte packet record.
  uint32_t recordRef = 0;
  uint32_t nLength = 0;
  uint64_t timestamp = 0;
  uint8_t syncPoint = 0;
  uint8_t autoDelete = 0;
  uint16_t type = 0;
  uint32_t seq = 0;
  uint32_t recordingStatus = 0;
  // The packet bytes (packet header with its tag and payload, or a stream
  // header).
  std::vector<uint8_t> bytes;
};

class CQvspClient {
 public:
  // Connects to 127.0.0.1:port; Connected() tells whether it worked.
  explicit CQvspClient(int port);
  ~CQvspClient();
  CQvspClient(const CQvspClient&) = delete;
  CQvspClient& operator=(const CQvspClient&) = delete;

  bool Connected() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  void Close();

  bool Send(const std::string& bytes);
  // A reply head ("\r\n\r\n") and its Content-Length body within ms.
  QvspReply ReadReply(int ms);
  // Exactly n bytes within ms (total).
  bool ReadExact(void* buf, size_t n, int ms);
  // True when the server closed the connection within ms; *extra (may be
  // null) gets the bytes that came before the close.
  bool WaitClosed(int ms, std::string* extra = nullptr);

  // One media packet in the 1.0 or 2.0 form within ms.
  bool ReadMedia(bool v2, QvspMediaPacket& packet, int ms);
  // The viewer's 4-byte answer to a packet.
  bool Answer(uint32_t value);

 private:
  int m_fd;
};

// The request text: "<method> <uri> <version>\r\nCSeq: <cseq>\r\n" then the
// extra header lines (each ending "\r\n") and the empty line.
std::string QvspRequestText(const std::string& method, const std::string& uri, const std::string& version, int cseq,
                            const std::string& extraHeaders = "");
// One request on a new connection, its reply within ms.
QvspReply QvspRequest(int port, const std::string& request, int ms = 5000);

// A stream opened the way the live-view client opens one: SETUP on its own
// connection (which stays open for the media), then PLAY on another.
struct QvspStream {
  std::unique_ptr<CQvspClient> media;
  QvspReply setup;
  QvspReply play;
  unsigned long session = 0;
};
// SETUP of uri ("live#..." is put behind "/") with "Transport: TCP" and the
// user session; PLAY when SETUP answered 200 and play is set.
QvspStream OpenQvspStream(int port, const std::string& version, const std::string& stream, unsigned long userSession,
                          const std::string& extraHeaders = "", bool play = true, int ms = 5000);

}  // namespace vigiltest
