// CFakeFramedServer: a vendor camera's framed TCP stream for the camera
// family tests. A client connects and sends its request (a head through an
// empty line, or a fixed number of bytes); the camera then sends its frames,
// each exactly as the test built it (the vendor's frame header and
// payload), gapMs apart, once or over and over. With two connections the
// first connection of each pair is the control link (its request is read
// and it is held open) and the frames go on the second, as the cameras that
// carry media on a connection of its own do.
//
// Thread-safe: the test configures and reads while connection threads serve.
#pragma once

#include <string>
#include <vector>

#include "base/Mutex.h"
#include "support/camkit/FakeNet.h"

namespace camkittest {

class CFakeFramedServer {
 public:
  explicit CFakeFramedServer(const std::string& address = "127.0.0.1", int port = 0);
  ~CFakeFramedServer() { m_server.Stop(); }

  int Port() const { return m_server.Port(); }
  bool Listening() const { return m_server.Port() != 0; }
  void SetFrames(std::vector<std::string> frames, int gapMs, bool repeat);
  void SetTwoConnections(bool two);
  // 0: the request is a head through an empty line.
  void SetRequestSize(size_t size);
  // The request of each connection, in the order they were read.
  std::vector<std::string> Requests() const;

 private:
  void Serve(CFakeConn& conn);

  mutable CMutex m_mutex;
  std::vector<std::string> m_frames GUARDED_BY(m_mutex);
  int m_gapMs GUARDED_BY(m_mutex) = 0;
  bool m_repeat GUARDED_BY(m_mutex) = false;
  bool m_two GUARDED_BY(m_mutex) = false;
  size_t m_requestSize GUARDED_BY(m_mutex) = 0;
  std::vector<std::string> m_requests GUARDED_BY(m_mutex);
  CFakeTcpServer m_server;  // last: its threads use the members above
};

// payload behind its length as 4 bytes, most significant first.
std::string LengthFramed(const std::string& payload);

}  // namespace camkittest
