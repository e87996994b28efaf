// The four notify actions that keep no state: digital outputs that follow
// their event, on-screen notices and e-map pop-ups for live viewers, and the
// event forwarded to central management clients. The outputs and the
// central clients are reached on the engine's lanes (a lane per device, one
// for the central clients), off the firing thread; the viewers' pushes go
// out at once.
//
// Threads: any; no state of their own. They call the device registry (its
// lock), the lanes, and the live server and central server they were given
// (NotifyTools::peers), never the event lock.
#pragma once

#include <vector>

#include "events/NotifyAction.h"

// Option: "(<device>)DO<pin>" pieces. Each named device's output that is in
// use (the output-enable mask of its slot) goes on when the event starts
// (bEnable exactly 1) and off otherwise, on the device's lane; unknown
// devices are skipped. Without devices, lanes or masks it does nothing.
class CDigitalOutputNotifyAction : public INotifyAction {
 public:
  explicit CDigitalOutputNotifyAction(const NotifyTools& tools);
  ACTION_TYPE getType() override { return Notify_DigitalOutput; }
  const char* getShortName() override { return m_ActionName.c_str(); }
  const char* getDescription() override { return m_ActionDesc.c_str(); }
  void Trigger(EventDesc& desc) override;

 private:
  const NotifyTools m_tools;
};

// Option: camera channels "0,3,...". For a digital-input rule pushes to the
// live viewers, per channel, "I/O BOX<box> Input<pin>" with the channel's
// camera id when the event starts, an empty text with enable 0 when it ends.
// Without a live server it does nothing; without camera ids the id is 0.
class COnScreenNotifyAction : public INotifyAction {
 public:
  explicit COnScreenNotifyAction(const ActionPeers& peers);
  ACTION_TYPE getType() override { return Notify_OnScreen; }
  const char* getShortName() override { return m_ActionName.c_str(); }
  const char* getDescription() override { return m_ActionDesc.c_str(); }
  void Trigger(EventDesc& desc) override;

  // The channels of an option: numbers between "," (a piece that is no
  // number reads 0), kept when 0..NUM_OF_IPCAM-1, in order, the first nine.
  static std::vector<int> Channels(const QvString& option);
  // The notice text of a rule name: "I/O BOX%d Input%d" for "IOBox %d -
  // Input:%d", "Camera%d Input%d" for "Camera %d - Input:%d".
  static QvString NoticeText(const QvString& ruleName);

 private:
  const ActionPeers m_peers;
};

// Forwards start and end to the central management server, on the lanes'
// lane of the central clients (at once without lanes); without the server
// it does nothing.
class CCMSNotifyAction : public INotifyAction {
 public:
  CCMSNotifyAction(CActionLanes* lanes, CQVENServer* central);
  ACTION_TYPE getType() override { return Notify_CMS; }
  const char* getShortName() override { return m_ActionName.c_str(); }
  const char* getDescription() override { return m_ActionDesc.c_str(); }
  void Trigger(EventDesc& desc) override;

 private:
  CActionLanes* const m_lanes;
  CQVENServer* const m_central;
};

// Asks every live viewer of the live server to show its e-map when an event
// starts; without the server it does nothing.
class CPopupEMapNotifyAction : public INotifyAction {
 public:
  explicit CPopupEMapNotifyAction(CQVSPServer* viewers) : m_viewers(viewers) {}
  ACTION_TYPE getType() override { return Notify_PopupEMap; }
  const char* getShortName() override { return m_ActionName.c_str(); }
  const char* getDescription() override { return m_ActionDesc.c_str(); }
  void Trigger(EventDesc& desc) override;

 private:
  CQVSPServer* const m_viewers;
};
