#include "IPCamNAS/ACTi/ACTiMDReceiver.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamNAS/ACTi/ACTiTCPHelper.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeader = 12;
constexpr int kDataMax = 4096;
constexpr int kNoData = -2;
constexpr int kAgain = -3;
constexpr int kLost = -1;
// The settings' account of the motion session until Connect names one.
const char kDefaultUser[] = "admin";
const char kDefaultPassword[] = "qulpe";

bool Fits(const char* text, size_t size) { return text != nullptr && strnlen(text, size) < size; }

}  // namespace

BOOL ACTiMDGetOptionsAsIntArray(const char* text, const char* key, int (&values)[kACTiMDOptionValues]) {
  if (text == nullptr || key == nullptr || *key == '\0') return FALSE;
  const char* p = strstr(text, key);
  if (p == nullptr) return FALSE;
  p += strlen(key);
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  while (*p == '=' || *p == ' ' || *p == '\'') ++p;
  constexpr int kMaxChars = 255;
  std::string value;
  int stored = 0;
  for (int i = 0; i < kMaxChars && p[i] != '\0' && p[i] != '\r' && stored < kACTiMDOptionValues; ++i) {
    if (p[i] == ',' || p[i] == '\'') {
      // Out-of-range numbers end at the int's bounds rather than wrapping.
      const long number = strtol(value.c_str(), nullptr, 10);
      values[stored++] = static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
      value.clear();
    } else {
      value += p[i];
    }
  }
  return TRUE;
}

CACTiMDReceiver::CACTiMDReceiver()
    : m_ModelIndex(-1), m_ControlPort(6001), m_Channel(1), m_fn(nullptr), m_ID(0), m_socket(false) {
  m_HostIP[0] = '\0';
  SetDefaultAccount(kDefaultUser, kDefaultPassword);
  GuardSocket(&m_socket);
}

CACTiMDReceiver::~CACTiMDReceiver() { Disconnect(); }

void CACTiMDReceiver::SetDefaultAccount(const char* user, const char* password) {
  snprintf(m_UserName, sizeof(m_UserName), "%s", user != nullptr ? user : "");
  snprintf(m_Password, sizeof(m_Password), "%s", password != nullptr ? password : "");
}

BOOL CACTiMDReceiver::Connect(int modelIndex, const char* host, const char* user, const char* password,
                              long controlPort, long channel, fnMotionCallback fn, long id) {
  if (ThreadExists() || !Fits(host, sizeof(m_HostIP)) || !Fits(user, sizeof(m_UserName)) ||
      !Fits(password, sizeof(m_Password))) {
    return FALSE;
  }
  m_ModelIndex = modelIndex;
  snprintf(m_HostIP, sizeof(m_HostIP), "%s", host);
  SetDefaultAccount(user, password);
  m_ControlPort = controlPort;
  m_Channel = channel;
  m_fn = fn;
  m_ID = id;
  return Start();
}

BOOL CACTiMDReceiver::Disconnect() {
  Stop();
  MDDisconnect();
  return TRUE;
}

void CACTiMDReceiver::MDDisconnect() {
  if (!m_socket.IsOk()) return;
  SendCommamd(kLogout, nullptr, 0);
  SleepMs(50);
  m_socket.Close();
}

void CACTiMDReceiver::Report(BOOL on) {
  if (m_fn != nullptr) m_fn(m_ID, on);
}

bool CACTiMDReceiver::PauseMs(DWORD ms) {
  const DWORD start = GetMsCount();
  while (GetMsCount() - start < ms) {
    if (WaitStop(CamTiming().pollTickMs)) return true;
  }
  return StopPending();
}

BOOL CACTiMDReceiver::SendCommamd(DWORD command, const void* data, DWORD length) {
  std::string block;
  if (!m_socket.IsOk() || !ACTiCommandBlock(command, data, length, &block)) return FALSE;
  try {
    m_socket._Send(block.data(), static_cast<int>(block.size()));
  } catch (int) {
    return FALSE;
  }
  return TRUE;
}

BOOL CACTiMDReceiver::CheckIDPassword() {
  const std::string login = ACTiControlLogin(m_UserName, m_Password);
  char reply[kACTiLoginSize];
  try {
    m_socket._Send(login.data(), kACTiLoginSize);
    m_socket.Recv(reply, kACTiLoginSize);
  } catch (int) {
    return FALSE;
  }
  return ACTiU32(reply, 0) == 0 ? TRUE : FALSE;
}

int CACTiMDReceiver::RecvData(char* buffer, int length) {
  if (!m_socket.IsOk()) return kLost;
  if (!m_socket.ReadSelect(CamTiming().sessionWaitMs)) {
    // No data: the connection is gone when its peer cannot be named.
    QvString peer;
    m_socket.GetPeerAddress(peer);
    return peer == "255.255.255.255" ? kLost : kNoData;
  }
  int received = 0;
  try {
    m_socket.Recv(buffer, length, &received, true);
  } catch (int e) {
    if (received > 0) return received;
    return e == SOCK_ERR_TIMEOUT ? kNoData : kLost;
  }
  return received > 0 ? received : kAgain;
}

bool CACTiMDReceiver::Session() {
  if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_ControlPort), CamTiming().connectMs)) return !StopPending();
  if (!CheckIDPassword()) {
    CloseGuarded();
    return !StopPending();
  }
  DWORD liveClock = GetMsCount();
  DWORD motionClock = liveClock;
  while (!StopPending()) {
    int got = 0;
    bool lost = false;
    while (got < kHeader) {
      const int n = RecvData(m_ControlBuffer + got, kHeader - got);
      if (n == kAgain) continue;
      if (n == kNoData) break;
      if (n == kLost) {
        lost = true;
        break;
      }
      got += n;
    }
    if (!lost && got == kHeader && memcmp(m_ControlBuffer, "ACTi", 4) == 0) {
      const DWORD command = ACTiU32(m_ControlBuffer, 4);
      const DWORD length = ACTiU32(m_ControlBuffer, 8);
      int data = 0;
      if (length <= static_cast<DWORD>(kDataMax)) {
        while (data < static_cast<int>(length)) {
          const int n = RecvData(m_ControlBuffer + kHeader + data, static_cast<int>(length) - data);
          if (n == kNoData) break;
          if (n < 0) {
            lost = true;
            break;
          }
          data += n;
        }
        if (!lost && data == static_cast<int>(length) && (command == kMotionStatusA || command == kMotionStatusB)) {
          if (length > 0 && (m_ControlBuffer[kHeader] & 0x0E) != 0) Report(TRUE);
          motionClock = GetMsCount();
        }
      }
    }
    if (lost) break;
    const DWORD now = GetMsCount();
    if (now - motionClock > kMotionOffMs) {
      motionClock = now;
      Report(FALSE);
    }
    if (now - liveClock > kLiveCheckMs) {
      liveClock = now;
      if (!SendCommamd(kLiveCheck, nullptr, 0)) break;
    }
  }
  CloseGuarded();
  return !StopPending();
}

void CACTiMDReceiver::RunStream() {
  while (Session()) {
    if (PauseMs(kRetryMs)) return;
  }
}
