// STAND-IN: see VideoTagger.h.
#include "POS/VideoTagger.h"

#include <atomic>

#include "base/SocketHelper_linux.h"
#include "base/utils.h"
#include "base/wxutil_linux.h"

namespace {

std::atomic<DWORD> g_boxWaitMs{5000};
constexpr DWORD kPollMs = 100;
constexpr DWORD kConnectMs = 3000;
constexpr int kChunk = 1024;

bool KnownKind(const QvString& kind) { return kind == "KTX-R47" || kind == "KTX-R47_A"; }

// Connects to the box and relays what it sends until stopped.
class CBoxReceiver : public CQvThread {
 public:
  CBoxReceiver(const EPOS_Setting& s, PosRawDataCallback cb, void* ctx) : m_setting(s), m_cb(cb), m_ctx(ctx) {}
  ~CBoxReceiver() override { Stop(); }
  void Stop() {
    if (!ThreadExists()) return;
    // The thread looks at the flag at least every poll interval.
    m_stop = true;
    Close(10000, FALSE);
  }
  bool Connected() const { return m_connected; }

 protected:
  DWORD ThreadProc() override {
    m_socket.Open(m_setting.IP.c_str(), static_cast<int>(m_setting.Port), kConnectMs);
    if (!m_socket.IsOk()) return 0;
    m_connected = true;
    m_socket.SetRecvTimeout(kPollMs);
    char buf[kChunk];
    while (!m_stop) {
      if (!m_socket.ReadSelect(kPollMs)) continue;
      int got = 0;
      try {
        m_socket.Recv(buf, kChunk, &got, true);
      } catch (int) {
        if (got > 0 && m_cb && !m_stop) m_cb(reinterpret_cast<unsigned char*>(buf), got, m_ctx);
        break;
      }
      if (got > 0 && m_cb && !m_stop) m_cb(reinterpret_cast<unsigned char*>(buf), got, m_ctx);
    }
    m_connected = false;
    return 0;
  }

 private:
  EPOS_Setting m_setting;
  PosRawDataCallback m_cb;
  void* m_ctx;
  CSocketHelper m_socket{false};  // the thread's own
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_connected{false};
};

class CStandinTagger : public IVideoTagger {
 public:
  ~CStandinTagger() override { delete m_receiver; }

  int PosConnect(PosRawDataCallback callback, void* context, BOOL bSync) override {
    delete m_receiver;
    m_receiver = nullptr;
    if (!KnownKind(m_Setting.SerialBoxType)) return bSync ? 0 : 1;
    m_receiver = new CBoxReceiver(m_Setting, callback, context);
    if (!m_receiver->Create()) return 0;
    if (!bSync) return 1;
    for (DWORD waited = 0; waited <= g_boxWaitMs; waited += kPollMs) {
      if (m_receiver->Connected()) return 1;
      SleepMs(kPollMs);
    }
    delete m_receiver;
    m_receiver = nullptr;
    return 0;
  }

  int TestConnection() override {
    if (!KnownKind(m_Setting.SerialBoxType)) return 0;
    CSocketHelper probe(false);
    probe.Open(m_Setting.IP.c_str(), static_cast<int>(m_Setting.Port), kConnectMs);
    if (!probe.IsOk()) return 0;
    probe.Close();
    return 1;
  }

 private:
  CBoxReceiver* m_receiver = nullptr;
};

}  // namespace

IVideoTagger* VideoTagger_Create(void*, void*, void*, int) { return new CStandinTagger; }

void VideoTagger_Release(IVideoTagger* tagger) { delete tagger; }

void VideoTagger_SetBoxWaitMs(DWORD ms) { g_boxWaitMs = ms; }
