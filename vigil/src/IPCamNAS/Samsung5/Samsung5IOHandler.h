// CSamsung5IOHandler watches a Samsung5 camera's digital inputs on its
// input monitor page, a long-lived answer of parts that end with
// "--SamsungTechwin", and reports the input bits of every part that names
// every input, with the output bits the driver last set, as UPDATE_DI_DO.
// DI type 0 names the inputs "IO01".. (from 1), type 1 "IO00".. (from 0).
//
// Threads: the settings, SetDOStatus, Create and Release on the owner's
// thread; the callback on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/Samsung5/Samsung5Monitor.h"
#include "core/DataCallback.h"

class CSamsung5IOHandler : public CSamsung5Monitor {
 public:
  static constexpr const char* kPage = "/cgi-bin/control.cgi?msubmenu=input&action=monitor";

  CSamsung5IOHandler() = default;
  ~CSamsung5IOHandler() override { Release(); }

  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context) {
    m_IOStatusFunc = fn;
    m_IOStatusContext = context;
  }
  void SetAddress(const char* host) { m_address = host != nullptr ? host : ""; }
  void SetPort(DWORD port) { m_port = port; }
  void SetUsernamePassword(const char* user, const char* password) {
    m_user = user != nullptr ? user : "";
    m_password = password != nullptr ? password : "";
  }
  void SetDOStatus(DWORD bits) { m_dwDOStatus = bits; }
  DWORD GetDOStatus() const { return m_dwDOStatus; }
  // FALSE without a thread for no input, unusable settings or a running
  // worker.
  BOOL Create(int inputNum, int outputNum, int diType);
  void Release() { StopMonitor(); }

  // The input bits of one part (its first 1023 characters); false when the
  // part does not name every input.
  static bool ParseInputs(const char* part, int inputNum, int diType, DWORD* bits);

 private:
  void RunStream() override;

  QvString m_address, m_user, m_password;
  DWORD m_port = 80;
  int m_InputNum = 0;
  int m_OutputNum = 0;
  int m_DIType = 0;
  std::atomic<DWORD> m_dwDOStatus{0};
  fnIOStatusCallBackProc m_IOStatusFunc = nullptr;
  void* m_IOStatusContext = nullptr;
};
