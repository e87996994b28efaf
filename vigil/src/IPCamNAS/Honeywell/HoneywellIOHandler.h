// CHoneywellIOHandler: the Honeywell driver's alarm reader. For a camera
// with inputs, an output or motion detection it keeps the camera's alarm
// text connection open (a POST of "ALARMS" to the alarm path of the
// model's line, answered by text chunks as states change) and reports
// input, output and motion as the chunks name them; "HCD554IP" first reads
// its input and output over XML. While no alarm connection is open it
// repeats the camera's form login every 900,000 ms, the family's only
// keep-alive (cameras without inputs, outputs and motion only get that).
// Connect attempts are at least the timing table's ioPollMs apart.
//
// Motion is a level per chunk: any "MD<n> ON" reports on, else any
// "MD<n> OFF" off. A chunk changes at most one of input and output.
//
// Threads: the setters and Create/Release on the driver's thread while no
// worker runs; the callbacks on the worker. Release shuts the connection
// down, so it never waits for a silent camera.
#pragma once

#include <string>

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "core/DataCallback.h"

class CHoneywellIOHandler : public CCamReceiver {
 public:
  static constexpr DWORD kKeepAliveLoginMs = 900000;

  CHoneywellIOHandler();
  ~CHoneywellIOHandler() override;

  void SetModelName(const char* model) { m_ModelName = model != nullptr ? model : ""; }
  void SetAddress(const char* host) { m_sAddr = host != nullptr ? host : ""; }
  void SetIniData(const char* user, const char* password) {
    m_UserName = user != nullptr ? user : "";
    m_Password = password != nullptr ? password : "";
  }
  void SetBase64Auth(const char* auth) { m_sBase64Auth = auth != nullptr ? auth : ""; }
  void SetPort(DWORD port) { m_Port = port; }
  void SetMDChannel(long channel) { m_Channel = channel; }
  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context) {
    m_IOStatusFunc = fn;
    m_IOStatusContext = context;
  }
  void RegisterMotionDetectCallBack(fnMotionCallback fn, long ID) {
    m_fnMotion = fn;
    m_ID = ID;
  }
  // Starts the worker; TRUE.
  BOOL Create(int inputNum, int outputNum, int motionJudge);
  void Release() { Stop(); }

  // One chunk of alarm text: the reports it calls for.
  void Judge(const char* text);

 private:
  void RunStream() override;
  // The alarm connection until it fails or a stop comes; true for a stop.
  bool ReadAlarms();
  // "HCD554IP": its input and output as the camera's alarm settings give them.
  void InitialRead();
  void Report();

  std::string m_ModelName;
  std::string m_sAddr;
  DWORD m_Port = 80;
  std::string m_sBase64Auth;
  std::string m_UserName, m_Password;
  int m_InputNum = 0;
  int m_OutputNum = 0;
  int m_motionjudge = 0;
  long m_Channel = 1;
  CSocketHelper m_socket;
  fnIOStatusCallBackProc m_IOStatusFunc = nullptr;
  LPVOID m_IOStatusContext = nullptr;
  fnMotionCallback m_fnMotion = nullptr;
  long m_ID = 0;
  // Worker state.
  DWORD m_input = 0;
  DWORD m_output = 0;
};
