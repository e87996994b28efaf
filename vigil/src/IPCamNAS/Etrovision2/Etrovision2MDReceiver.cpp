#include "IPCamNAS/Etrovision2/Etrovision2MDReceiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"

namespace {
constexpr int kReadSize = 1024;
}  // namespace

CEtrovision2MDReceiver::CEtrovision2MDReceiver() : CCamStreamReceiver(0) {}

CEtrovision2MDReceiver::~CEtrovision2MDReceiver() { Disconnect(); }

BOOL CEtrovision2MDReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port,
                                     long channel, fnMotionCallback fn, long ID) {
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, 0)) return FALSE;
  m_fn = fn;
  m_ID = ID;
  return Launch();
}

int CEtrovision2MDReceiver::MotionOf(const char* text) {
  // The device's keep-alive stands for "no motion".
  if (strstr(text, "md1=off") != nullptr || strstr(text, "keep_alive") != nullptr) return FALSE;
  if (strstr(text, "md1=on") != nullptr) return TRUE;
  return -1;
}

void CEtrovision2MDReceiver::Judge(const std::string& text) {
  if (text.empty() || m_fn == nullptr || StopPending()) return;
  // A NUL inside the device's text ends what is looked at.
  const int on = MotionOf(text.c_str());
  if (on >= 0) m_fn(m_ID, on);
}

void CEtrovision2MDReceiver::RunStream() {
  RunReconnecting(Request("/config/notify_stream.cgi"), CamTiming().retryPauseMs);
}

void CEtrovision2MDReceiver::ReadSession() {
  m_lines.Reset();
  m_socket.SetRecvTimeout(CamTiming().eventWaitMs);
  while (!StopPending()) {
    BYTE piece[kReadSize];
    int got = 0;
    try {
      got = m_reader.ReadSome(piece, kReadSize);
    } catch (int code) {
      if (code == SOCK_ERR_TIMEOUT) continue;  // a silent device stays connected
      Judge(m_lines.Flush());
      throw;
    }
    Judge(m_lines.Add(reinterpret_cast<const char*>(piece), static_cast<size_t>(got)));
  }
}
