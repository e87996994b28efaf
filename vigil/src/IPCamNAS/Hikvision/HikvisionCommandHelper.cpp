#include "IPCamNAS/Hikvision/HikvisionCommandHelper.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kMaxInputs = 16;
constexpr int kMaxOutputs = 4;
constexpr DWORD kTalkBufferSize = 400;

// Numbers cross the wire as the host holds them (both little-endian); the
// one place to change should a big-endian host ever send them.
template <typename T>
T ReverseEndian(T value) {
  return value;
}

}  // namespace

CHikvisionCommandHelper::CHikvisionCommandHelper()
    : m_iPort(kHikCmdPort), m_iVideoChannel(1), m_socket(false), m_dwUserID(kNotLoggedIn), m_socketTalk(false) {
  m_sAddr[0] = '\0';
  memset(&m_tCommHead, 0, sizeof(m_tCommHead));
  memset(m_sSerialNumber, 0, sizeof(m_sSerialNumber));
}

CHikvisionCommandHelper::~CHikvisionCommandHelper() {
  Disconnect();
  StopTalk();
}

BOOL CHikvisionCommandHelper::SetCredentialCipher(DWORD multiplier, const char* digits) {
  if (digits == nullptr || strlen(digits) != 10) return FALSE;
  m_multiplier = multiplier;
  m_digits = digits;
  return TRUE;
}

int CHikvisionCommandHelper::EncryptUser(const char* text, char* out, int n) {
  out[0] = '\0';
  if (text == nullptr || n <= 0 || m_digits.size() != 10) return 0;
  DWORD total = 0;
  for (int p = 1; p <= n && text[p - 1] != '\0'; ++p) {
    const DWORD byte = static_cast<unsigned char>(text[p - 1]);
    total += (byte * static_cast<DWORD>(p)) ^ static_cast<DWORD>(p);
  }
  total *= m_multiplier;
  char digits[16];
  snprintf(digits, sizeof(digits), "%u", static_cast<unsigned>(total));
  int length = 0;
  for (; digits[length] != '\0'; ++length) out[length] = m_digits[static_cast<size_t>(digits[length] - '0')];
  out[length] = '\0';
  return length;
}

BOOL CHikvisionCommandHelper::Reopen() {
  m_socket.Close();
  try {
    m_socket.Open(m_sAddr, m_iPort, CamTiming().connectMs);
  } catch (int) {
    m_socket.Close();
  }
  m_socket.SetRecvTimeout(CamTiming().recvMs);
  return m_socket.IsOk() ? TRUE : FALSE;
}

BOOL CHikvisionCommandHelper::LoginStep(PACKET_COMMAND_LOGIN& request, DWORD command, PACKET_RESPONSE_LOGIN* reply) {
  request.tLoginHead.dwCommand = ReverseEndian(command);
  if (!Reopen()) return FALSE;
  try {
    CCamExchangeDeadline deadline(m_socket, CamTiming().recvMs);
    m_socket.Send(&request, static_cast<int>(sizeof(request)));
    m_socket.Recv(reply, static_cast<int>(sizeof(*reply)));
  } catch (int) {
    return FALSE;
  }
  if (ReverseEndian(reply->tRequestHead.dwLength) != sizeof(PACKET_RESPONSE_LOGIN)) {
    QV_ASSERT_FAILF("Hikvision login reply of %u bytes", static_cast<unsigned>(reply->tRequestHead.dwLength));
  }
  return TRUE;
}

BOOL CHikvisionCommandHelper::Login(const char* user, const char* password) {
  if (user == nullptr || password == nullptr) return FALSE;
  if (m_digits.empty()) {
    QV_ASSERT_FAILF("Hikvision login: no credential cipher set");
    return FALSE;
  }
  PACKET_COMMAND_LOGIN request;
  memset(&request, 0, sizeof(request));
  request.tLoginHead.dwLength = ReverseEndian(static_cast<DWORD>(sizeof(request)));
  request.tLoginHead.byProtocolType = kHikCmdProtocol;
  request.tLoginHead.dwDVRVersion = ReverseEndian(kHikCmdVersion);
  const int userLength = static_cast<int>(strnlen(user, 64));
  const int passwordLength = static_cast<int>(strnlen(password, 64));
  char text[16];
  EncryptUser(user, text, userLength > 31 ? 32 : userLength);
  memcpy(request.sUserID, text, strlen(text));
  EncryptUser(password, text, passwordLength > 15 ? 16 : passwordLength);
  memcpy(request.sPassword, text, strlen(text));

  CQvAutoLock lock(&m_csCommand);
  PACKET_RESPONSE_LOGIN reply;
  memset(&reply, 0, sizeof(reply));
  if (!LoginStep(request, HIK_CMD_LOGIN, &reply) ||
      ReverseEndian(reply.tRequestHead.dwRequest) != kHikReplyLoginStep2) {
    return FALSE;
  }
  memset(&reply, 0, sizeof(reply));
  if (!LoginStep(request, HIK_CMD_LOGIN2, &reply) || ReverseEndian(reply.tRequestHead.dwRequest) != kHikReplyOk) {
    return FALSE;
  }
  memset(m_sSerialNumber, 0, sizeof(m_sSerialNumber));
  memcpy(m_sSerialNumber, reply.tLoginRequest.sSerialNumber,
         strnlen(reinterpret_cast<const char*>(reply.tLoginRequest.sSerialNumber), sizeof(m_sSerialNumber) - 1));
  memset(&m_tCommHead, 0, sizeof(m_tCommHead));
  m_tCommHead.byProtocolType = kHikCmdProtocol;
  m_tCommHead.dwDVRUserID = ReverseEndian(reply.tLoginRequest.dwUserID);
  m_dwUserID = ReverseEndian(reply.tLoginRequest.dwUserID);
  return TRUE;
}

void CHikvisionCommandHelper::ClearLogin() {
  CQvAutoLock lock(&m_csCommand);
  m_dwUserID = kNotLoggedIn;
  memset(&m_tCommHead, 0, sizeof(m_tCommHead));
}

BOOL CHikvisionCommandHelper::Exchange(DWORD command, int channel, const void* record, int recordSize, void* reply,
                                       int replySize) {
  CQvAutoLock lock(&m_csCommand);
  if (!HasLogin()) return FALSE;
  Reopen();
  const int word = channel >= 0 ? 4 : 0;
  m_tCommHead.dwLength = ReverseEndian(static_cast<DWORD>(sizeof(INTER_COMM_HEAD) + word + recordSize));
  m_tCommHead.dwCommand = ReverseEndian(command);
  INTER_REQUEST_HEAD head;
  memset(&head, 0, sizeof(head));
  try {
    CCamExchangeDeadline deadline(m_socket, CamTiming().recvMs);
    const int channelWord = ReverseEndian(channel);
    const CSocketHelper::SendPiece pieces[] = {
        {&m_tCommHead, static_cast<int>(sizeof(m_tCommHead))}, {&channelWord, word}, {record, recordSize}};
    m_socket.SendV(pieces, 3);
    m_socket.Recv(&head, static_cast<int>(sizeof(head)));
    if (reply != nullptr) m_socket.Recv(reply, replySize);
  } catch (int) {
    return FALSE;
  }
  const DWORD expected = static_cast<DWORD>(sizeof(INTER_REQUEST_HEAD) + (reply != nullptr ? replySize : 0));
  if (ReverseEndian(head.dwLength) != expected) {
    QV_ASSERT_FAILF("Hikvision command %#x: reply of %u bytes", static_cast<unsigned>(command),
                    static_cast<unsigned>(head.dwLength));
  }
  return ReverseEndian(head.dwRequest) == kHikReplyOk ? TRUE : FALSE;
}

BOOL CHikvisionCommandHelper::SendCommand(DWORD command) { return Exchange(command, -1, nullptr, 0, nullptr, 0); }

BOOL CHikvisionCommandHelper::Connect(const char* address, int port, const char* user, const char* password,
                                      BOOL withIOHandler) {
  // The camera's address must fit whole: a cut one would reach another host.
  if (address == nullptr || !IsSafeString(address, sizeof(m_sAddr), nullptr)) return FALSE;
  strcpy(m_sAddr, address);
  m_iPort = port;
  if (!Login(user, password)) return FALSE;
  if (withIOHandler) {
    m_lastKeepAlive = 0;
    m_lastPoll = 0;
    m_pollInterval = CamTiming().ioPollMs;
    SetFirstPoll(0, 0);
    Start();
    HandleAllDI();
  }
  return TRUE;
}

BOOL CHikvisionCommandHelper::Disconnect() {
  Stop();
  Logout();
  CQvAutoLock lock(&m_csCommand);
  m_socket.Close();
  return TRUE;
}

BOOL CHikvisionCommandHelper::Logout() {
  if (!HasLogin()) return TRUE;
  const BOOL result = SendCommand(HIK_CMD_LOGOUT);
  ClearLogin();
  return result;
}

BOOL CHikvisionCommandHelper::UserExchange() { return SendCommand(HIK_CMD_KEEPALIVE); }

BOOL CHikvisionCommandHelper::Reboot() {
  const BOOL result = SendCommand(HIK_CMD_REBOOT);
  ClearLogin();
  return result;
}

BOOL CHikvisionCommandHelper::GetVideoPara(INTER_VIDEOPARA* para) {
  return GetPara(HIK_CMD_GET_VIDEOPARA, m_iVideoChannel, para);
}

BOOL CHikvisionCommandHelper::SetVideoPara(const INTER_VIDEOPARA& para) {
  return SetPara(HIK_CMD_SET_VIDEOPARA, m_iVideoChannel, &para);
}

BOOL CHikvisionCommandHelper::GetStreamPara(INTER_COMPRESSION* para) {
  GetPara(HIK_CMD_GET_COMPRESSION, m_iVideoChannel, para);
  para->dwVideoBitrate = ReverseEndian(para->dwVideoBitrate);
  para->dwVideoFrameRate = ReverseEndian(para->dwVideoFrameRate);
  INTER_NETCFG scratch;
  return GetPara(HIK_CMD_GET_NETCFG, m_iVideoChannel, &scratch);
}

BOOL CHikvisionCommandHelper::SetStreamPara(const INTER_COMPRESSION& para) {
  INTER_COMPRESSION sent = para;
  sent.dwVideoBitrate = ReverseEndian(sent.dwVideoBitrate);
  sent.dwVideoFrameRate = ReverseEndian(sent.dwVideoFrameRate);
  return SetPara(HIK_CMD_SET_COMPRESSION, m_iVideoChannel, &sent);
}

BOOL CHikvisionCommandHelper::GetStreamPara2(INTER_COMPRESSIONCFG_V30* para) {
  GetPara(HIK_CMD_GET_COMPRESSION_V30, m_iVideoChannel, para);
  return TRUE;
}

BOOL CHikvisionCommandHelper::GetPTZPara(INTER_DECODER* para) {
  const BOOL result = GetPara(HIK_CMD_GET_DECODER, m_iVideoChannel, para);
  para->dwBaudRate = ReverseEndian(para->dwBaudRate);
  para->wDecoderType = ReverseEndian(para->wDecoderType);
  return result;
}

BOOL CHikvisionCommandHelper::SetPTZPara(const INTER_DECODER& para) {
  INTER_DECODER sent = para;
  sent.dwBaudRate = ReverseEndian(sent.dwBaudRate);
  sent.wDecoderType = ReverseEndian(sent.wDecoderType);
  return SetPara(HIK_CMD_SET_DECODER, m_iVideoChannel, &sent);
}

BOOL CHikvisionCommandHelper::GetPicConfig(INTER_PICCFG* para) {
  const BOOL result = GetPara(HIK_CMD_GET_PICCFG, m_iVideoChannel, para);
  para->dwVideoFormat = ReverseEndian(para->dwVideoFormat);
  return result;
}

BOOL CHikvisionCommandHelper::GetDIDOStatus(INTER_WORKSTATE* state) {
  return GetPara(HIK_CMD_GET_WORKSTATE, -1, state);
}

BOOL CHikvisionCommandHelper::GetDIConfig(int input, INTER_ALARMINCFG* config) {
  if (input < 0) QV_ASSERT_FAILF("Hikvision alarm input %d", input);
  return GetPara(HIK_CMD_GET_ALARMIN, input < 0 ? -1 : input, config);
}

BOOL CHikvisionCommandHelper::SetDIConfig(int input, const INTER_ALARMINCFG& config) {
  if (input < 0) QV_ASSERT_FAILF("Hikvision alarm input %d", input);
  return SetPara(HIK_CMD_SET_ALARMIN, input < 0 ? -1 : input, &config);
}

BOOL CHikvisionCommandHelper::HandleAllDI() {
  BOOL all = TRUE;
  for (int i = 0; i < m_InputNum; ++i) {
    INTER_ALARMINCFG config;
    memset(&config, 0, sizeof(config));
    BOOL result = GetDIConfig(i, &config);
    if (result && config.byAlarmInHandle == 0) {
      config.byAlarmInHandle = 1;
      result = SetDIConfig(i, config);
    }
    all = all && result ? TRUE : FALSE;
  }
  return all;
}

BOOL CHikvisionCommandHelper::SetDOStatus(int output, BOOL on) {
  if (output < 0) QV_ASSERT_FAILF("Hikvision alarm output %d", output);
  const DWORD value = ReverseEndian(static_cast<DWORD>(on ? 1 : 0));
  return SetPara(HIK_CMD_SET_ALARMOUT, output < 0 ? -1 : output, &value);
}

BOOL CHikvisionCommandHelper::PTZ(DWORD command, DWORD speed, BOOL autoStop) {
  if (speed > 7) QV_ASSERT_FAILF("Hikvision PTZ speed %u", static_cast<unsigned>(speed));
  INTER_PTZ_COMMAND move{ReverseEndian(command), ReverseEndian(speed)};
  BOOL result = SetPara(HIK_CMD_PTZ, m_iVideoChannel, &move);
  if (autoStop) {
    // The camera stops a move on the move's complement, sent right after it.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    move.dwCommand = ReverseEndian(~command);
    result = SetPara(HIK_CMD_PTZ, m_iVideoChannel, &move) && result ? TRUE : FALSE;
  }
  return result;
}

BOOL CHikvisionCommandHelper::Preset(DWORD command, DWORD index) {
  if (index < 1 || index > 16) QV_ASSERT_FAILF("Hikvision preset index %u", static_cast<unsigned>(index));
  const INTER_PTZ_COMMAND preset{ReverseEndian(command), ReverseEndian(index)};
  return SetPara(HIK_CMD_PRESET, m_iVideoChannel, &preset);
}

BOOL CHikvisionCommandHelper::GetMotionStatus(INTER_MOTION*) { return FALSE; }

void CHikvisionCommandHelper::SetDIONum(int inputs, int outputs) {
  m_InputNum = inputs;
  m_OutputNum = outputs;
}

void CHikvisionCommandHelper::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void CHikvisionCommandHelper::GetModelName(char* out) {
  CQvAutoLock lock(&m_csCommand);
  memcpy(out, m_sSerialNumber, sizeof(m_sSerialNumber));
}

DWORD CHikvisionCommandHelper::Poll() {
  const DWORD keepAlive = CamTiming().commandKeepAliveMs;
  if (!HasLogin()) return keepAlive;
  DWORD now = GetMsCount();
  if (now - m_lastKeepAlive > keepAlive) {
    UserExchange();
    m_lastKeepAlive = now;
  }
  const bool polls = m_InputNum > 0 || m_OutputNum > 0;
  if (polls && now - m_lastPoll > m_pollInterval) {
    INTER_WORKSTATE state;
    memset(&state, 0, sizeof(state));
    const BOOL read = GetDIDOStatus(&state);
    if (read) {
      DWORD inputs = 0, outputs = 0;
      for (int i = 0; i < m_InputNum && i < kMaxInputs; ++i) {
        if (state.byAlarmInStatic[i] != 0) inputs |= 1u << i;
      }
      for (int i = 0; i < m_OutputNum && i < kMaxOutputs; ++i) {
        if (state.byAlarmOutStatic[i] != 0) outputs |= 1u << i;
      }
      const fnIOStatusCallBackProc fn = m_IOStatusFunc;
      if (fn != nullptr) fn(inputs, outputs, m_IOStatusContext, UPDATE_DI_DO);
    }
    m_pollInterval = read ? CamTiming().ioPollMs : CamTiming().ioBackoffMs;
    m_lastPoll = now;
  }
  // Until the sooner of the next keep-alive and the next poll.
  now = GetMsCount();
  const DWORD sinceKeepAlive = now - m_lastKeepAlive;
  DWORD wait = sinceKeepAlive < keepAlive ? keepAlive - sinceKeepAlive : 0;
  if (polls) {
    const DWORD sincePoll = now - m_lastPoll;
    const DWORD untilPoll = sincePoll < m_pollInterval ? m_pollInterval - sincePoll : 0;
    if (untilPoll < wait) wait = untilPoll;
  }
  return wait;
}

BOOL CHikvisionCommandHelper::StartTalk() {
  if (!HasLogin()) return FALSE;
  if (m_bStartTalk) return TRUE;
  {
    CQvAutoLock talk(&m_csTalk);
    if (m_socketTalk.IsOk()) {
      QV_ASSERT_FAILF("Hikvision talk connection already open");
    } else {
      try {
        m_socketTalk.Open(m_sAddr, m_iPort, CamTiming().connectMs);
      } catch (int) {
        m_socketTalk.Close();
      }
      if (!m_socketTalk.IsOk()) return FALSE;
      m_socketTalk.SetRecvTimeout(CamTiming().recvMs);
    }
  }
  CQvAutoLock command(&m_csCommand);
  CQvAutoLock talk(&m_csTalk);
  m_tCommHead.dwLength = ReverseEndian(static_cast<DWORD>(sizeof(INTER_COMM_HEAD) + 4));
  m_tCommHead.dwCommand = ReverseEndian(static_cast<DWORD>(HIK_CMD_START_TALK));
  INTER_REQUEST_HEAD head;
  memset(&head, 0, sizeof(head));
  try {
    CCamExchangeDeadline deadline(m_socketTalk, CamTiming().recvMs);
    const DWORD zero = 0;
    m_socketTalk.Send(&m_tCommHead, static_cast<int>(sizeof(m_tCommHead)));
    m_socketTalk.Send(&zero, static_cast<int>(sizeof(zero)));
    m_socketTalk.Recv(&head, static_cast<int>(sizeof(head)));
  } catch (int) {
    return FALSE;
  }
  if (ReverseEndian(head.dwLength) != sizeof(INTER_REQUEST_HEAD)) {
    QV_ASSERT_FAILF("Hikvision talk reply of %u bytes", static_cast<unsigned>(head.dwLength));
  }
  if (ReverseEndian(head.dwRequest) != kHikReplyOk) return FALSE;
  if (m_dwAudioInBufSize == 0) m_dwAudioInBufSize = kTalkBufferSize;
  m_pAudioInBuf = new (std::nothrow) BYTE[m_dwAudioInBufSize];
  if (m_pAudioInBuf == nullptr) m_dwAudioInBufSize = 0;
  m_bStartTalk = TRUE;
  return TRUE;
}

BOOL CHikvisionCommandHelper::SendTalkAudio(const BYTE* data, int size) {
  if (!HasLogin() || !m_bStartTalk || data == nullptr || size < 0) return FALSE;
  CQvAutoLock talk(&m_csTalk);
  if (!m_socketTalk.IsOk()) QV_ASSERT_FAILF("Hikvision talk connection closed");
  if (size % kTalkFrame != 0) QV_ASSERT_FAILF("Hikvision talk audio of %d bytes", size);
  try {
    const DWORD frames = ReverseEndian(static_cast<DWORD>(size / kTalkFrame));
    m_socketTalk.Send(&frames, static_cast<int>(sizeof(frames)));
    m_socketTalk.Send(data, size);
  } catch (int) {
    return FALSE;
  }
  return TRUE;
}

BOOL CHikvisionCommandHelper::StopTalk() {
  CQvAutoLock talk(&m_csTalk);
  delete[] m_pAudioInBuf;
  m_pAudioInBuf = nullptr;
  m_socketTalk.Close();
  m_bStartTalk = FALSE;
  return TRUE;
}
