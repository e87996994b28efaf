// The kit's driver base: what every camera family's driver answers the same
// way. A family derives from it (not from CIPCamBaseLite directly) and adds
// only its own steps:
// - the PTZ capabilities: the bits of the connected model while the channel
//   is connecting or connected, 0 otherwise; a family whose bits come from
//   its model row rather than m_dwPTZCaps overrides PTZCaps;
// - the disconnect: a channel neither connecting nor connected gives TRUE at
//   once; otherwise the family's StopStreams stops and joins its receivers
//   (and ends what it keeps open with the camera), then the channel is
//   marked disconnected and waits for a new first key picture;
// - the connect, as a sequence whose steps the family fills in: see
//   OnConnect below.
//
// Threads: as CIPCamBaseLite. m_dwPTZCaps is written by the connect and read
// by the monitor's queries on other threads, hence atomic.
#pragma once

#include <atomic>

#include "core/DataCallback.h"
#include "core/IPCamBaseLite.h"

class CCamDriver : public CIPCamBaseLite {
 public:
  DWORD GetPTZCapabilty() override;
  BOOL OnDisconnect() override;
  // The connect every family follows (the monitor calls it through
  // OnConnectBase). Connecting or connected already: TRUE, nothing done. A
  // null param: FALSE. Then, in order:
  //   FindModel        the model and what the family checks before it takes
  //                    anything; false refuses, the state unchanged;
  //   TakeConnectSettings  host, account, port; the channel reads connecting;
  //   LogIn            a session or token the camera wants first;
  //   ReadCamera       the settings pages: codec, audio, ports, model bits;
  //   StartReceivers   the streams, pollers and long polls.
  // A step's kFailed ends the connect through FailConnect; kRefused gives
  // FALSE with the state as the step left it (the camera answered, but no:
  // the monitor's supervision decides what comes next); kDone gives TRUE
  // without the steps after it.
  BOOL OnConnect(const LITE_CONNECT_PARAM* param) override;
  // The main stream's receiver saw the camera end its session (on the
  // receiver's thread): an active channel reads disconnected at once, so
  // the monitor takes it as lost without waiting out its packet bound. The
  // receivers keep running until the next connect stops them.
  void MainSessionEnded();
  static void MainSessionEndedFn(LPVOID driver) { static_cast<CCamDriver*>(driver)->MainSessionEnded(); }

 protected:
  enum class ConnectStep { kNext, kDone, kFailed, kRefused };

  // Steps of OnConnect; the defaults go on to the next step.
  virtual bool FindModel(const LITE_CONNECT_PARAM& param);
  virtual ConnectStep LogIn(const LITE_CONNECT_PARAM& param);
  virtual ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param);
  virtual ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param);
  // The failure exit of a connect: the family's streams stopped
  // (StopStreams), then the channel disconnected, in the disconnect's order
  // so that no receiver reports the channel connected after it. FALSE.
  BOOL FailConnect();

  // Gives a family's I/O poller (the kit's CCamIOPoller or one with its
  // setters) the camera the connect took (host, port, credentials) and the
  // family's I/O callback, with this driver as its context (as the driver
  // base: the recorder's callbacks read it so); the family then creates it.
  template <class Poller>
  void AimIOPoller(Poller& poller, fnIOStatusCallBackProc report) {
    poller.RegisterIOStatusCallBack(report, static_cast<CIPCamBaseLite*>(this));
    poller.SetAddress(m_HostIP);
    poller.SetPort(static_cast<DWORD>(m_Port));
    poller.SetBase64Auth(m_Base64Auth);
  }
  // The common case: aimed and created for the model's inputs and outputs,
  // when it has any.
  template <class Poller>
  void StartIOPoller(Poller& poller, fnIOStatusCallBackProc report) {
    if (GetDINum() <= 0 && GetDONum() <= 0) return;
    AimIOPoller(poller, report);
    poller.Create(GetDINum(), GetDONum());
  }

  // Connecting or connected.
  bool IsActive() const;
  // A connect's first step: stops the receivers MainSessionEnded left
  // running, so the new ones can start.
  void StopLeftStreams();
  // Switches output pin (0-based, below 32) to on through send(bits), bits
  // being the outputs' record with that pin as asked; true when send says
  // the camera took it. The record (and what a family reports of it after
  // send) changes only then. A pin the record already shows as asked is not
  // sent again, unless an earlier order for it failed: the camera may hold
  // anything then.
  template <class Send>
  bool SwitchOutput(int pin, bool on, Send send) {
    if (pin < 0 || pin >= 32) return false;
    const DWORD bit = 1u << pin;
    const DWORD bits = m_dwDOStatus.load();
    if (((bits & bit) != 0) == on && (m_dwDOUnsure.load() & bit) == 0) return true;
    if (!send(on ? bits | bit : bits & ~bit)) {
      m_dwDOUnsure.fetch_or(bit);
      return false;
    }
    if (on) {
      m_dwDOStatus.fetch_or(bit);
    } else {
      m_dwDOStatus.fetch_and(~bit);
    }
    m_dwDOUnsure.fetch_and(~bit);
    return true;
  }
  // The bits answered while active; the default: m_dwPTZCaps.
  virtual DWORD PTZCaps() const;
  // Stops and joins every receiver of the family. Called by OnDisconnect;
  // the family's destructor calls it too (see CIPCamBaseLite: the base
  // destructor cannot).
  virtual void StopStreams() = 0;

  std::atomic<DWORD> m_dwPTZCaps{0};
  // Set when MainSessionEnded left the receivers running.
  std::atomic<bool> m_streamsLeft{false};
  // Outputs whose last order the camera did not take (see SwitchOutput).
  std::atomic<DWORD> m_dwDOUnsure{0};
};
