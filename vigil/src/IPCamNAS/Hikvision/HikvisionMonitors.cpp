/*
 * Turns the camera's HTTP answers into callbacks, with one worker for motion and one for inputs
 * and outputs. The motion side loops through connect, Watch, close and pause: Watch joins what it
 * reads into whole lines, MotionOf judges an event and Report passes on a state that differs from
 * the last. The I/O side is driven by Poll, which reads one status page, picks a parser by the
 * flags given to Create and reports both words.
 */
#include "IPCamNAS/Hikvision/HikvisionMonitors.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamLines.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Hikvision/HikvisionParseData.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kReadSize = 65535;
constexpr int kStatusSize = 1024;
constexpr int kConnectFailures = 10;
// The pattern spans two lines and stops inside the state tag, so the value reader scans on to its
// '>'. The state line must directly follow the type line.
const char kVmdEvent[] = "<eventType>VMD</eventType>\n<eventState";
constexpr size_t kLineKept = 1024;

// The last line of whole-line text, its line end included.
std::string LastLine(const std::string& text) {
  // Searching from size - 2 steps over the final line end: in "a\nb\n" the hit is at 1 and the
  // result is "b\n".
  const size_t from = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
  std::string line = from == std::string::npos ? text : text.substr(from + 1);
  return line.size() > kLineKept ? std::string() : line;
}

}  // namespace

// ---- Motion ---------------------------------------------------------------------

CHikvisionMDReceiver::CHikvisionMDReceiver() : CCamStreamReceiver(0) {}

CHikvisionMDReceiver::~CHikvisionMDReceiver() { Stop(); }

BOOL CHikvisionMDReceiver::Connect(int modelIndex, const char* host, const char* user, const char* password, long port,
                                   long channel, fnMotionCallback fn, long id, const char* base64Auth) {
  if (user == nullptr || password == nullptr || !IsSafeString(user, 32, nullptr) ||
      !IsSafeString(password, 32, nullptr)) {
    return FALSE;
  }
  if (!TakeSettings(modelIndex, host, base64Auth != nullptr ? base64Auth : "", port, channel, 0)) return FALSE;
  m_fn = fn;
  m_ID = id;
  return Launch();
}

int CHikvisionMDReceiver::MotionOf(const char* text) {
  QvString state;
  if (!HikvisionGetOptionsAsString(text, kVmdEvent, state)) return -1;
  // "inactive" contains "active", so it must be tested first.
  if (state.find("inactive") != std::string::npos) return 0;
  return state.find("active") != std::string::npos ? 1 : -1;
}

void CHikvisionMDReceiver::Report(int state) {
  // Repeated events with the same state end here; since RunStream starts m_lastState at 0, a first
  // "inactive" gives no callback.
  if (state == m_lastState) return;
  m_lastState = state;
  const fnMotionCallback fn = m_fn;
  if (fn != nullptr) fn(m_ID, state == 1 ? TRUE : FALSE);
}

bool CHikvisionMDReceiver::Watch() {
  const QvString request =
      "GET /Event/notification/alertStream HTTP/1.1\r\nConnection: Keep-Alive\r\n" + AuthLine() + "\r\n";
  CCamLineJoiner lines(kReadSize);
  std::string lastLine;
  std::vector<BYTE> piece(kReadSize);
  try {
    m_socket.SetRecvTimeout(CamTiming().recvMs);
    m_reader.Reset();
    m_socket.SendStr(request);
    for (;;) {
      if (StopPending()) {
        // The stream ends with the recorder's side: the motion it showed ends too.
        const fnMotionCallback fn = m_fn;
        if (fn != nullptr) fn(m_ID, FALSE);
        return true;
      }
      // Bytes the reader already holds would not make the socket readable, so the socket is asked
      // only when the buffer is empty.
      if (m_reader.Buffered() == 0 && !m_socket.ReadSelect(2 * CamTiming().retryPauseMs)) {
        WaitStop(CamTiming().retryPauseMs);
        continue;
      }
      const int got = m_reader.ReadSome(piece.data(), kReadSize);
      const std::string joined =
          lines.Add(reinterpret_cast<const char*>(piece.data()),
                    strnlen(reinterpret_cast<const char*>(piece.data()), static_cast<size_t>(got)));
      if (!joined.empty()) {
        // An event's type and state lines may come in two reads: the line
        // judged last goes in front of the next text. One read may bring
        // several events (a slow reader): each is judged in turn.
        const std::string text = lastLine + joined;
        for (size_t at = text.find(kVmdEvent); at != std::string::npos; at = text.find(kVmdEvent, at + 1)) {
          const int state = MotionOf(text.c_str() + at);
          if (state >= 0) Report(state);
        }
        // One line is kept and the pattern needs two, so an event already judged is not found
        // again in the next text.
        lastLine = LastLine(joined);
      }
      WaitStop(CamTiming().retryPauseMs);
    }
  } catch (int) {
    // An error counts as a stop when one is pending; otherwise the false below sends RunStream to
    // reconnect.
    if (StopPending()) {
      // Shut down by Disconnect while open.
      const fnMotionCallback fn = m_fn;
      if (fn != nullptr) fn(m_ID, FALSE);
      return true;
    }
  }
  return false;
}

void CHikvisionMDReceiver::RunStream() {
  m_lastState = 0;
  int failures = 0;
  while (!StopPending()) {
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs)) {
      // The first ten refusals in a row each raise the count and pause; the eleventh finds it at
      // 10 and returns.
      if (failures >= kConnectFailures) return;  // gives up: idles until stopped
      ++failures;
      if (WaitStop(CamTiming().retryPauseMs)) return;
      continue;
    }
    failures = 0;
    const bool stopped = Watch();
    CloseGuarded();
    if (stopped) return;
    if (WaitStop(CamTiming().lostStreamPauseMs + CamTiming().retryPauseMs)) return;
  }
}

// ---- Inputs and outputs -----------------------------------------------------------

CHikvisionIOHandler::CHikvisionIOHandler() = default;

CHikvisionIOHandler::~CHikvisionIOHandler() { Stop(); }

BOOL CHikvisionIOHandler::Create(int inputNum, int outputNum, BOOL newFirmware, BOOL videoServer) {
  if (inputNum <= 0) return FALSE;
  // The flags are set before StartPolling because Poll reads them on the worker.
  m_isNewFW = newFirmware;
  m_isVideoServer = videoServer;
  StartPolling(inputNum, outputNum);
  return TRUE;
}

DWORD CHikvisionIOHandler::PortListInputs(const char* body, int inputs) {
  DWORD word = 0;
  for (int i = 1; i <= inputs && i <= 32; ++i) {
    char id[40];
    // The closing tag in the pattern keeps port 1 from matching port 10.
    snprintf(id, sizeof(id), "PortID>%d</ioPortID>", i);
    const char* port = strstr(body, id);
    const char* type = port != nullptr ? strstr(port, "<ioPortType>input") : nullptr;
    QvString state;
    if (type == nullptr || !HikvisionGetOptionsAsString(type, "<ioStatus", state)) {
      QV_ASSERT_FAILF("Hikvision I/O status: no input %d", i);
      // Bits gathered so far are still returned; this input and the later ones read as 0.
      break;
    }
    if (state == "active") word |= 1u << (i - 1);
  }
  return word;
}

DWORD CHikvisionIOHandler::InterleavedInputs(const char* body, int inputs, int outputs,
                                             std::atomic<DWORD>* outputsWord) {
  DWORD word = 0;
  for (int p = 1; p <= inputs + outputs && p <= 64; ++p) {
    char id[32];
    snprintf(id, sizeof(id), "PortID>%d", p);
    const char* port = strstr(body, id);
    QvString state;
    if (port == nullptr || !HikvisionGetOptionsAsString(port, "<ioStatus", state)) {
      QV_ASSERT_FAILF("Hikvision I/O status: no port %d", p);
      break;
    }
    const bool active = state == "active";
    if (p % 2 == 1) {
      // Odd port p is input (p + 1) / 2: port 3 sets input bit 1, and port 4 goes to output bit 1
      // below. The bound of 64 keeps both shifts under 32.
      if (active) word |= 1u << ((p - 1) / 2);
    } else {
      const DWORD bit = 1u << (p / 2 - 1);
      if (active) {
        outputsWord->fetch_or(bit);
      } else {
        outputsWord->fetch_and(~bit);
      }
    }
  }
  return word;
}

DWORD CHikvisionIOHandler::Poll() {
  char body[kStatusSize] = "";
  if (!ReadPage("/IO/status", body, sizeof(body))) return CamTiming().ioPollShortMs;
  // The interleaved parser updates m_dwDOStatus, so it must run before Report reads it; the
  // port-list parser leaves the output word as it was.
  const DWORD inputs = m_isNewFW || m_isVideoServer ? PortListInputs(body, m_InputNum)
                                                    : InterleavedInputs(body, m_InputNum, m_OutputNum, &m_dwDOStatus);
  Report(inputs, m_dwDOStatus, UPDATE_DI_DO);
  return CamTiming().ioPollShortMs;
}
