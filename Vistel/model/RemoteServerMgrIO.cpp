// The server manager's I/O pins, e-map files, device map and the POS text
// of cameras.
#include <cstdlib>

#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/res/DateTime.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// A label reads "Box: Door" for pin Door on device Box. A device number past the end of the device
// list leaves the first part empty, so the same pin reads ": Door". The caller holds m_IOLock,
// because the device list is read here.
std::string PinLabel(const CRemoteServer& s, const RemoteIOPin& pin) {
  const std::string device = pin.nDevice < static_cast<int>(s.m_IODevices.size())
                                 ? std::string(s.m_IODevices[static_cast<size_t>(pin.nDevice)].m_strName)
                                 : std::string();
  return device + ": " + std::string(pin.strName);
}

// A server that is not logged in forgets its devices: false then.
// REQUIRES: the server's m_IOLock is held.
bool KeepIOOfLoggedIn(CRemoteServer& s) {
  if (s.m_bLoggedIn) return true;
  // The lists go together: a pin refers to its device by its index in m_IODevices, so pins must
  // not outlive the devices they point into.
  s.m_IODevices.clear();
  s.m_InputPins.clear();
  s.m_OutputPins.clear();
  return false;
}

}  // namespace

int CRemoteServerMgr::GetInputPinCount(int serverId) {
  // Lock order here and below: the manager's m_Lock first, held while the pointer from FindServer
  // is in use, then the server's m_IOLock. Taking them the other way round could deadlock with
  // these functions.
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  // An unknown server counts as 0 pins, so the caller cannot tell it from a server without pins.
  if (s == nullptr) return 0;
  ck::CCritSecLock io(s->m_IOLock);
  return static_cast<int>(s->m_InputPins.size());
}

int CRemoteServerMgr::GetOutputPinCount(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return 0;
  ck::CCritSecLock io(s->m_IOLock);
  return static_cast<int>(s->m_OutputPins.size());
}

bool CRemoteServerMgr::GetInputPinText(int serverId, int first, int offset, std::string& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr || !s->m_bLoggedIn) return false;
  ck::CCritSecLock io(s->m_IOLock);
  // The pin is addressed as a page start plus a row: first 16 and offset 3 read pin 19. A sum
  // outside the list returns false and leaves out as it was.
  const int i = first + offset;
  if (i < 0 || i >= static_cast<int>(s->m_InputPins.size())) return false;
  out = PinLabel(*s, s->m_InputPins[static_cast<size_t>(i)]);
  return true;
}

bool CRemoteServerMgr::GetOutputPinText(int serverId, int first, int offset, std::string& out, bool& access) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr || !s->m_bLoggedIn) return false;
  ck::CCritSecLock io(s->m_IOLock);
  const int i = first + offset;
  if (i < 0 || i >= static_cast<int>(s->m_OutputPins.size())) return false;
  const RemoteIOPin& pin = s->m_OutputPins[static_cast<size_t>(i)];
  out = PinLabel(*s, pin);
  // m_dwOutputAccess has one bit per pin number: a mask of 5 grants pins 0 and 2 but not pin 1.
  // ToggleOutputPin tests the same bit before it switches anything.
  access = (s->m_IODevices[static_cast<size_t>(pin.nDevice)].m_dwOutputAccess & (1u << pin.nPin)) != 0;
  return true;
}

bool CRemoteServerMgr::ToggleOutputPin(int serverId, int index) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr || !s->m_bLoggedIn) return false;
  ck::CCritSecLock io(s->m_IOLock);
  if (index < 0 || index >= static_cast<int>(s->m_OutputPins.size())) return false;
  RemoteIOPin& pin = s->m_OutputPins[static_cast<size_t>(index)];
  RemoteIODevice& d = s->m_IODevices[static_cast<size_t>(pin.nDevice)];
  if ((d.m_dwOutputAccess & (1u << pin.nPin)) == 0) return false;
  // pin is a reference into m_OutputPins, so the list shows the new state at once, without asking
  // the device again. A nonzero state becomes 0, and 0 becomes 1.
  pin.nState = pin.nState ? 0 : 1;
  d.ForceOutput(pin.nPin, pin.nState == 1);
  return true;
}

bool CRemoteServerMgr::GetIOPins(int serverId, std::vector<RemoteIOPin>& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  ck::CCritSecLock io(s->m_IOLock);
  // The pins are appended behind whatever out already holds, inputs before outputs. No login is
  // needed, so the caller gets the lists as they last stood.
  out.insert(out.end(), s->m_InputPins.begin(), s->m_InputPins.end());
  out.insert(out.end(), s->m_OutputPins.begin(), s->m_OutputPins.end());
  return true;
}

bool CRemoteServerMgr::GetIOPinState(int serverId, int key, int& state) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  ck::CCritSecLock io(s->m_IOLock);
  // Inputs are searched before outputs and the first pin with the key wins. With no match, state
  // keeps the caller's value.
  for (const std::vector<RemoteIOPin>* list : {&s->m_InputPins, &s->m_OutputPins}) {
    for (const RemoteIOPin& p : *list) {
      if (p.nKey != key) continue;
      state = p.nState;
      return true;
    }
  }
  return false;
}

bool CRemoteServerMgr::QueryIOPinStates(int serverId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  ck::CCritSecLock io(s->m_IOLock);
  // After a lost login this empties the lists, so the pin counts drop to 0 as well.
  if (!KeepIOOfLoggedIn(*s)) return false;
  for (RemoteIODevice& d : s->m_IODevices) d.QueryPinState();
  // The rebuild comes after the last device has been asked, so one pass over the pins serves the
  // whole query.
  s->RebuildIOPinLists();
  return true;
}

bool CRemoteServerMgr::GetIOStatus(int serverId, int firstInput, int inputCount, std::vector<int>& inputs,
                                   int firstOutput, int outputCount, std::vector<int>& outputs) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  ck::CCritSecLock io(s->m_IOLock);
  if (!KeepIOOfLoggedIn(*s)) return false;
  // Both calls of page share these flags, so a device with inputs and outputs on view is asked
  // once.
  std::vector<bool> polled(s->m_IODevices.size(), false);
  // Finds the pins of one page and asks just the devices that own them. With devices of 4 and 8
  // inputs, first 4 and count 4, the numbers 4 to 7 belong to the second device: positions
  // receives 0, 1, 2, 3 and the first device is not asked.
  auto page = [&](bool in, int first, int count, std::vector<int>& positions) {
    int n = 0;  // the pin's number among all pins of this direction
    for (size_t i = 0; i < s->m_IODevices.size(); ++i) {
      RemoteIODevice& d = s->m_IODevices[i];
      const int pins = in ? d.m_nInputCount : d.m_nOutputCount;
      bool onPage = false;
      // n also advances for pins off the page, since it runs on across devices. Starting it anew
      // for a device would shift the later positions.
      for (int k = 0; k < pins; ++k, ++n) {
        if (n < first || n >= first + count) continue;
        positions.push_back(n - first);
        onPage = true;
      }
      if (onPage && !polled[i]) {
        d.QueryPinState();
        polled[i] = true;
      }
    }
  };
  page(true, firstInput, inputCount, inputs);
  page(false, firstOutput, outputCount, outputs);
  // The caller's vectors hold positions on the page, not pin states. The rebuild follows both
  // pages, so that it comes after the last poll.
  s->RebuildIOPinLists();
  return true;
}

bool CRemoteServerMgr::PinPage(int serverId, bool inputs, int count, int first, int maxLength, int onValue,
                               std::vector<int>& states, std::vector<std::string>& labels) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr || !s->m_bLoggedIn) return false;
  ck::CCritSecLock io(s->m_IOLock);
  const std::vector<RemoteIOPin>& pins = inputs ? s->m_InputPins : s->m_OutputPins;
  // i walks the list and n counts the rows handed out; a negative first starts at pin 0. With 10
  // pins, first 8 and count 4, the loop ends after two rows because the list runs out.
  for (int i = first < 0 ? 0 : first, n = 0; i < static_cast<int>(pins.size()) && n < count; ++i, ++n) {
    const RemoteIOPin& p = pins[static_cast<size_t>(i)];
    // A pin in state 0 is reported as 3, whatever onValue is; another state is reported as
    // onValue.
    states.push_back(p.nState != 0 ? onValue : 3);
    std::string label = PinLabel(*s, p);
    // The limit counts bytes and leaves out the dots: with maxLength 5, "Box: Door" becomes "Box:
    // ...", 8 bytes long. A negative maxLength turns the cut off.
    if (maxLength >= 0 && label.size() > static_cast<size_t>(maxLength)) label = label.substr(0, maxLength) + "...";
    labels.push_back(label);
  }
  return true;
}

bool CRemoteServerMgr::GetInputPinPage(int serverId, int count, int first, int maxLength, int onValue,
                                       std::vector<int>& states, std::vector<std::string>& labels) {
  return PinPage(serverId, true, count, first, maxLength, onValue, states, labels);
}

bool CRemoteServerMgr::GetOutputPinPage(int serverId, int count, int first, int maxLength, int onValue,
                                        std::vector<int>& states, std::vector<std::string>& labels) {
  return PinPage(serverId, false, count, first, maxLength, onValue, states, labels);
}

bool CRemoteServerMgr::GetIOPinList(int serverId, std::vector<std::string>& names, std::vector<int>& keys,
                                    std::vector<bool>& inputs) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  ck::CCritSecLock io(s->m_IOLock);
  // Going by device groups the result: a device's inputs, then its outputs, then the next device.
  // Pins whose device number matches no entry are left out.
  for (size_t i = 0; i < s->m_IODevices.size(); ++i) {
    for (bool in : {true, false}) {
      for (const RemoteIOPin& p : in ? s->m_InputPins : s->m_OutputPins) {
        if (p.nDevice != static_cast<int>(i)) continue;
        // The three vectors grow in step, so the same index gives a pin's name, key and direction,
        // provided they came in with equal sizes.
        names.push_back(std::string(s->m_IODevices[i].m_strName) + "-" + std::string(p.strName));
        keys.push_back(p.nKey);
        inputs.push_back(in);
      }
    }
  }
  return true;
}

// ------------------------------------------------------------------ e-map

bool CRemoteServerMgr::DownloadEMapFile(int serverId, const char* folder, const char* fileName) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  // m_Lock stays held until the client call returns, because s, its URL and its session number are
  // in use until then. An unknown server gives false without a call.
  return s != nullptr && s->m_Client.GetEMapFile(s->m_strUrl.c_str(), s->m_dwSessionNo, folder, fileName);
}

bool CRemoteServerMgr::UploadEMapFile(int serverId, const char* path, int mode) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_Client.SetEMapFile(s->m_strUrl.c_str(), s->m_dwSessionNo, path, mode);
}

bool CRemoteServerMgr::GetTolmoEMap(int serverId, std::string& fileName, BOOL intoResources) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  QvString name;
  const bool ok = s->m_Client.GetTolmoEMap(s->m_strUrl.c_str(), s->m_dwSessionNo, name, intoResources);
  // The name is copied back whatever the result, so after a failed call fileName no longer holds
  // the caller's old text.
  fileName = name;
  return ok;
}

bool CRemoteServerMgr::GetEMapVersion(int serverId, int& version) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  return s != nullptr && s->m_Client.GetEMapVersion(s->m_strUrl.c_str(), s->m_dwSessionNo, version);
}

bool CRemoteServerMgr::GetDeviceIdMap(int serverId, std::set<int>& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  // The set is emptied once the server is known; for an unknown server it stays as it was.
  out.clear();
  // Camera ids and pin keys go into one set, so a number used by both appears once.
  for (const CRemoteCamera* c : s->m_Cameras) out.insert(c->m_nCameraId);
  ck::CCritSecLock io(s->m_IOLock);
  for (size_t j = 0; j < s->m_IODevices.size(); ++j)
    for (const std::vector<RemoteIOPin>* list : {&s->m_InputPins, &s->m_OutputPins})
      for (const RemoteIOPin& p : *list)
        if (p.nDevice == static_cast<int>(j)) out.insert(p.nKey);
  return true;
}

// Resolves an id in steps: a camera's id is returned as it is, a pin's key gives the module id of
// its device, and a POS id gives its first associated camera. A pin with key 900 on a device with
// module id 7 yields 7. An id that matches nothing yields -1.
int CRemoteServerMgr::FindDevice(int serverId, int deviceId) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return -1;
  const CRemoteCamera* cam = FindCamera(s, deviceId);
  if (cam != nullptr && deviceId >= 0) return deviceId;
  // A camera with a negative id does not end the search above; its id stays as the fallback that a
  // pin or a POS entry may replace.
  int result = cam != nullptr ? deviceId : -1;
  {
    ck::CCritSecLock io(s->m_IOLock);
    const RemoteIOPin* found = nullptr;
    for (const std::vector<RemoteIOPin>* list : {&s->m_InputPins, &s->m_OutputPins}) {
      for (const RemoteIOPin& p : *list) {
        if (p.nKey != deviceId) continue;
        found = &p;
        break;
      }
      if (found) break;
    }
    if (found) result = static_cast<int>(s->m_IODevices[static_cast<size_t>(found->nDevice)].m_dwModuleId);
  }
  if (result >= 0) return result;
  for (const ck::EPOS_Setting& pos : s->m_PosSettings) {
    // A POS entry with no associated camera is passed over, which also keeps front() from being
    // called on an empty list.
    if (static_cast<int>(pos.PosId) != deviceId || pos.vAssociation.empty()) continue;
    return static_cast<int>(pos.vAssociation.front().CameraId);
  }
  return result;
}

// --------------------------------------------------------------- POS text

namespace {

// The camera's draw text in the session's own list, or the default one.
// REQUIRES: the session's lines lock is held.
ETextDataForDraw& DrawTextOf(CTextSessionClient& t, int cameraId) {
  for (ETextDataForDraw& d : t.DrawTexts())
    if (d.dwCameraID == static_cast<DWORD>(cameraId)) return d;
  return t.DefaultDrawText();
}

}  // namespace

bool CRemoteServerMgr::GetPosText(int serverId, int cameraId, std::string& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr) return false;
  out.clear();
  // No text session counts as no text: true with an empty string. GetPosCodePage and
  // GetPosOverlayRect give false in that case.
  if (s->m_pTextSession == nullptr) return true;
  ck::CCritSecLock lines(s->m_pTextSession->LinesLock());
  for (const ETextDataForDraw& d : s->m_pTextSession->DrawTexts()) {
    if (d.dwCameraID != static_cast<DWORD>(cameraId)) continue;
    out = d.sData;
    break;
  }
  return true;
}

bool CRemoteServerMgr::GetPosCodePage(int serverId, int cameraId, DWORD& out) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr || s->m_pTextSession == nullptr) return false;
  ck::CCritSecLock lines(s->m_pTextSession->LinesLock());
  out = DrawTextOf(*s->m_pTextSession, cameraId).dwCodepage;
  return true;
}

// rect comes in as the camera's pane and goes out as the text area. When the default area is in
// use, rect and origin keep the caller's values.
bool CRemoteServerMgr::GetPosOverlayRect(int serverId, int cameraId, int, int lineHeight, int& scrollLine,
                                         int& firstLine, ck::RECT& rect, ck::POINT& origin) {
  ck::CCritSecLock lock(m_Lock);
  CRemoteServer* s = FindServer(serverId);
  if (s == nullptr || s->m_pTextSession == nullptr) return false;
  ck::CCritSecLock lines(s->m_pTextSession->LinesLock());
  ETextDataForDraw& d = DrawTextOf(*s->m_pTextSession, cameraId);
  if (!d.bUseDefaultRect) {
    const LONG h = rect.bottom - rect.top, w = rect.right - rect.left;
    // The copy is needed because rect.top and rect.left are overwritten before the bottom and
    // right edges are worked out from them.
    const ck::RECT pane = rect;
    // Edges are thousandths of the pane: top 100, height 500 and iTop 200 give 100 + 500 * 200 /
    // 1000 = 200. Multiplying first matters in whole numbers, as 200 / 1000 alone would be 0.
    rect.top = pane.top + h * d.iTop / 1000;
    rect.bottom = pane.top + h * d.iBottom / 1000;
    rect.left = pane.left + w * d.iLeft / 1000;
    rect.right = pane.left + w * d.iRight / 1000;
    origin.x = rect.left;
    origin.y = rect.top;
  }
  scrollLine = 0;
  firstLine = d.iHeaderLineNum;
  // Scrolling starts when the lines do not fit: 200 pixels at 20 a line hold 10, so 12 lines
  // scroll and 10 do not. Testing lineHeight first avoids a division by zero.
  if (lineHeight > 0 && (rect.bottom - origin.y) / lineHeight < d.iTotalLineNum) {
    // The start time is taken once per run. OnTransaction clears bStartToScroll for a new
    // transaction, which starts the scrolling afresh.
    if (!d.bStartToScroll) {
      d.tTimeStartScroll = ck::CDateTime::GetPresentTime();
      d.bStartToScroll = TRUE;
    }
    const CDateTimeSpan since = ck::CDateTime::GetPresentTime() - d.tTimeStartScroll;
    const int secs = since.GetStatus() == CDateTimeSpan::valid ? since.GetSeconds() : 0;
    // A delay of 0 or less becomes 1, since the delay is a divisor below.
    const int delay = d.iScrollDelayTime > 0 ? d.iScrollDelayTime : 1;
    const int span = d.iTotalLineNum - firstLine + 1;
    scrollLine = span > 0 ? firstLine + (secs / delay) % span : firstLine;
  }
  return true;
}

}  // namespace vistel
