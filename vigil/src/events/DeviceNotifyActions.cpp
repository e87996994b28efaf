/*
 * Carries out four reactions to an event, each in a Trigger that reads its option from
 * desc.szParam where it has one and tells start from end by desc.bEnable. Output switching and
 * central forwarding are handed to lanes, so slow peers do not hold up the firing thread, while
 * viewer pushes are made directly. Each Trigger first checks the pointers it was given and returns
 * quietly when a required one is null. The objects behind those pointers are borrowed, not owned.
 */
#include "events/DeviceNotifyActions.h"

#include <cstdio>
#include <cstdlib>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "events/ActionLanes.h"
#include "events/MailSettings.h"
#include "events/OutputLane.h"
#include "events/QVENServer.h"
#include "servers/QVSPServer.h"

namespace {

const size_t kMaxChannels = 9;
// Only the first 255 characters of a channel option are read.
const size_t kMaxOption = 255;

}  // namespace

// ---- Digital output -------------------------------------------------------------

CDigitalOutputNotifyAction::CDigitalOutputNotifyAction(const NotifyTools& tools) : m_tools(tools) {
  m_ActionName = "Digital Output";
  m_ActionDesc = m_ActionName;
}

void CDigitalOutputNotifyAction::Trigger(EventDesc& desc) {
  if (!m_tools.devices || m_tools.lanes == nullptr || m_tools.outputEnable == nullptr) return;
  std::vector<std::pair<QvString, int>> outputs;
  FormatDOOption(desc.szParam, outputs);
  // Only the exact value 1 switches on; any other value, even a nonzero one, switches the output
  // off.
  const bool on = desc.bEnable == 1;
  for (const auto& output : outputs) {
    IODevInfo device;
    if (!m_tools.devices->registry.GetIODevice(output.first, device)) continue;
    const int pin = output.second;
    // Must come before the mask test: cam_id indexes the outputEnable array, and shifting by a
    // negative or too large pin number is undefined.
    if (pin < 0 || pin >= 32 || device.cam_id < 0 || device.cam_id >= NUM_OF_IO_SLOTS) continue;
    // Bit n of the slot's mask stands for pin n. With mask 5 (binary 101), pin 2 passes because 5
    // >> 2 is 1, while pin 1 is skipped because 5 >> 1 is 2, whose low bit is 0.
    if (((m_tools.outputEnable[device.cam_id].load() >> pin) & 1) == 0) continue;
    // A camera may take seconds to answer: the switch goes out on the
    // device's lane, its newest state in place of one not yet sent.
    PostOutput(*m_tools.lanes, m_tools.devices, output.first, pin, on);
  }
}

// ---- On-screen notice -------------------------------------------------------------

COnScreenNotifyAction::COnScreenNotifyAction(const ActionPeers& peers) : m_peers(peers) {
  m_ActionName = "On Screen Display";
  m_ActionDesc = m_ActionName;
}

std::vector<int> COnScreenNotifyAction::Channels(const QvString& option) {
  std::vector<int> channels;
  const QvString text = option.substr(0, kMaxOption);
  for (const QvString& piece : SplitPieces(text, ",")) {
    const int ch = atoi(piece.c_str());
    // Rejected numbers do not use up one of the nine places. Repeated channels are kept, so a
    // channel listed twice gets two pushes.
    if (ch >= 0 && ch < NUM_OF_IPCAM && channels.size() < kMaxChannels) channels.push_back(ch);
  }
  return channels;
}

QvString COnScreenNotifyAction::NoticeText(const QvString& ruleName) {
  int box = -1, camera = -1, pin = -1;
  QvString text;
  // Both numbers must be read for a match: "IOBox 2 - Input:5" gives "I/O BOX2 Input5", while a
  // name that stops after the box number falls through.
  if (sscanf(ruleName.c_str(), "IOBox %d - Input:%d", &box, &pin) == 2)
    return text.Format("I/O BOX%d Input%d", box, pin);
  pin = -1;
  if (sscanf(ruleName.c_str(), "Camera %d - Input:%d", &camera, &pin) == 2)
    return text.Format("Camera%d Input%d", camera, pin);
  QV_ASSERT_FAILF("on-screen notice for rule \"%s\"", ruleName.c_str());
  return text.Format("I/O BOX%d Input%d", -1, -1);
}

void COnScreenNotifyAction::Trigger(EventDesc& desc) {
  QvString notice;
  if (desc.eType == Digital_Input) notice = NoticeText(desc.szEventDesc);
  else notice.Format("I/O BOX%d Input%d", -1, -1);
  CQVSPServer* server = m_peers.viewers;
  if (server == nullptr) return;
  for (int ch : Channels(desc.szParam)) {
    const QvString idText = m_peers.cameraIds ? m_peers.cameraIds->Get(ch) : QvString();
    // strtoul gives 0 when the text holds no digits, which is how a channel without an id ends up
    // with id 0.
    const DWORD id = static_cast<DWORD>(strtoul(idText.c_str(), nullptr, 10));
    if (desc.bEnable) server->SendEventActionToLiveViewer(Digital_Input, TRUE, notice, id);
    else server->SendEventActionToLiveViewer(Digital_Input, FALSE, QvString(), id);
  }
}

// ---- Central management and e-map ------------------------------------------------

CCMSNotifyAction::CCMSNotifyAction(CActionLanes* lanes, CQVENServer* central) : m_lanes(lanes), m_central(central) {
  m_ActionName = "Send to Central Server";
  m_ActionDesc = m_ActionName;
}

void CCMSNotifyAction::Trigger(EventDesc& desc) {
  CQVENServer* server = m_central;
  if (server == nullptr) return;
  // The event is captured by value because a posted job may run after Trigger has returned and the
  // caller's desc is gone. The server is captured as a bare pointer, so it must outlive the jobs
  // still waiting on the lane.
  auto send = [desc, server]() { server->SendEventToCMS(desc); };
  // The clients hear the events in the order they fired, off the event lock.
  if (m_lanes != nullptr) m_lanes->Post("central clients", send);
  else send();
}

void CPopupEMapNotifyAction::Trigger(EventDesc& desc) {
  // The end of an event sends nothing, so the e-map is not closed from here.
  if (desc.bEnable && m_viewers != nullptr) m_viewers->PopupEMap();
}
