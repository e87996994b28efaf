// A scripted live-stream peer on loopback for the live session and engine
// tests: it answers DESCRIBE, SETUP, PLAY, TEARDOWN and ENABLEAUDIOVIDEO
// in the form the request came in, each connection on its own thread, and
// keeps every SETUP connection as a media stream the test writes frames
// to. Each camera name of the URL ("qvsp://127.0.0.1/live#<name>") may
// have its own stream header and SETUP answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clienttest {

struct LiveCamera {
  std::string header;      // the DESCRIBE body
  int contentLength = -1;  // announced length (-1: the header's)
  int describeStatus = 200;
  int setupStatus = 200;
  bool closeDuringSetup = false;  // drop the SETUP connection unanswered
  uint32_t session = 0;           // 0: a new number per SETUP
  uint32_t totalTime = 0;         // the SETUP reply's "Total-Time:"
};

class CScriptedLivePeer {
 public:
  CScriptedLivePeer();
  ~CScriptedLivePeer();
  CScriptedLivePeer(const CScriptedLivePeer&) = delete;
  CScriptedLivePeer& operator=(const CScriptedLivePeer&) = delete;

  int Port() const { return m_port; }
  // "qvsp://127.0.0.1/live#<name>"
  static std::string Url(const std::string& name);
  void SetCamera(const std::string& name, const LiveCamera& camera);

  // Requests received so far (whole heads), in arrival order.
  std::vector<std::string> Requests();
  // Waits until a request head starting with method has arrived count times.
  bool WaitFor(const std::string& method, size_t count, int ms = 5000);
  size_t Count(const std::string& method);

  // Media streams made by SETUP, in order; false when there is none yet.
  bool WaitStreams(size_t n, int ms = 5000);
  // 1.0 frame: its length and bytes. false when the stream is gone.
  bool SendFrame(size_t stream, const std::string& frame);
  // 2.0 packet: the 28-byte record (type, payload length) and the payload.
  bool SendPacket(size_t stream, uint16_t type, const std::string& payload);
  // Raw bytes on a stream (to stop mid-frame).
  bool SendRaw(size_t stream, const std::string& bytes);
  // Closes one stream / every stream.
  void CloseStream(size_t stream);
  void CloseStreams();
  // Acknowledgements (0xFFFFFFFF words) read back on a stream so far.
  int Acks(size_t stream);
  // Waits until the client has closed a stream.
  bool WaitEnded(size_t stream, int ms = 5000);
  size_t StreamCount();

 private:
  struct Stream {
    int fd = -1;  // closed with the peer; CloseStream only shuts it down
    std::atomic<bool> closed{false};
    std::atomic<int> acks{0};
    std::atomic<bool> ended{false};  // the client closed it
    std::thread reader;
  };
  void Accept();
  void Serve(int fd);

  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::map<std::string, LiveCamera> m_cameras;
  std::vector<std::string> m_requests;
  std::vector<std::unique_ptr<Stream>> m_streams;
  std::vector<std::thread> m_workers;
  uint32_t m_nextSession = 1000;
  std::thread m_acceptor;
};

}  // namespace clienttest
