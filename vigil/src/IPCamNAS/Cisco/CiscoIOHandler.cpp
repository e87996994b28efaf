#include "IPCamNAS/Cisco/CiscoIOHandler.h"

#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Cisco/CiscoXml.h"
#include "base/QvAssert.h"

namespace {
constexpr int kReplySize = 10240;
constexpr int kListCapacity = 256;
// A worker without a session waits for its stop and never polls.
constexpr DWORD kNever = 0xFFFFFFFFu;
}  // namespace

CCiscoIOHandler::CCiscoIOHandler() : m_Port(80), m_SessionID(0), m_InputNum(0), m_OutputNum(0) { m_sAddr[0] = '\0'; }

CCiscoIOHandler::~CCiscoIOHandler() { Stop(); }

void CCiscoIOHandler::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

void CCiscoIOHandler::SetAddress(const char* host) { CamCopySetting(m_sAddr, sizeof(m_sAddr), host); }

BOOL CCiscoIOHandler::Create(int inputNum, int outputNum) {
  if (inputNum <= 0 || ThreadExists()) return FALSE;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  if (m_SessionID == 0) {
    QV_ASSERT_FAILF("Cisco I/O monitor without a session");
    SetFirstPoll(0, kNever);
  } else {
    SetFirstPoll(0, CamTiming().ioPollMs);
  }
  return Start();
}

BOOL CCiscoIOHandler::PareIOXML(const char* reply, int length, int pin, BOOL input, int& value) {
  char list[kListCapacity] = "";
  if (!CCiscoParseXMLElementAsString(reply, length, "ioStateType", list, sizeof(list),
                                     input ? "InputPortEntry" : "OutputPortEntry")) {
    return FALSE;
  }
  int values[kCiscoListMax] = {};
  const int count = CiscoParseStringAsInt(list, values);
  if (pin < 1 || pin > count) return FALSE;
  value = values[pin - 1];
  return TRUE;
}

DWORD CCiscoIOHandler::Poll() {
  if (m_SessionID == 0) return kNever;
  const CamHttpTarget cam{m_sAddr, static_cast<long>(m_Port), ""};
  std::string reply(kReplySize, '\0');
  QvString path;
  path.Format("/IOPortStatus.xml?version=1.0&sessionID=%u&action=get", m_SessionID);
  if (!CamHttpRead(cam, path.c_str(), &reply[0], kReplySize, CamTiming().recvMs)) return CamTiming().ioBackoffMs;
  const int length = static_cast<int>(strlen(reply.c_str()));
  DWORD masks[2] = {0, 0};
  const int counts[2] = {m_InputNum, m_OutputNum};
  for (int list = 0; list < 2; ++list) {
    for (int pin = 1; pin <= counts[list] && pin <= 32; ++pin) {
      int value = 0;
      if (!PareIOXML(reply.c_str(), length, pin, list == 0 ? TRUE : FALSE, value)) return CamTiming().ioBackoffMs;
      if (value == 1) masks[list] |= 1u << (pin - 1);
    }
  }
  const fnIOStatusCallBackProc fn = m_IOStatusFunc;
  if (fn != nullptr) fn(masks[0], masks[1], m_IOStatusContext, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
