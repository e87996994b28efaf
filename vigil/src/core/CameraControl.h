// ICameraControl: what the subsystems below the daemon ask of the camera
// monitor (the store's event recording, the live server's PTZ and sub-stream
// methods, the event engine's camera and I/O states, the drivers' motion
// reports). The daemon's CIPCamMonitor implements it; the daemon's start-up
// registers the monitor here, so these subsystems never name the monitor.
//
// Threads: the registration is read by any thread; set it before the threads
// that read it run (the daemon's start-up, a test's set-up). Each method is
// thread-safe as the monitor documents it (daemon/IPCamMonitor.h).
#pragma once

#include "base/Types.h"
#include "core/IPCamConstLite.h"
#include "core/PTZSettings.h"

class ICameraControl {
 public:
  virtual ~ICameraControl() = default;

  // Status queries; they never wait for a camera.
  virtual IPCamStatus GetIPCamChStatus(long ch) = 0;
  virtual BOOL IsConnectionLost(long ch) = 0;
  virtual BOOL GetChannelEnabledStatus(int* out, int count) = 0;
  // out: 32 bytes.
  virtual BOOL GetIPCamModelName(long ch, char* out) = 0;
  virtual BOOL GetSubStreamParam(long ch, eCompressType& type, SUB_STREAM_PARAM* out) = 0;
  virtual BOOL IsSupportAudio(long ch) = 0;
  virtual DWORD GetPTZCapabilty(long ch) = 0;
  virtual BOOL GetAllPTZCapabilty(unsigned long* out) = 0;
  virtual int GetDINum(long slot) = 0;
  virtual int GetDONum(long slot) = 0;
  virtual DWORD GetDIStatus(long slot) = 0;
  virtual DWORD GetDOStatus(long slot) = 0;
  virtual void SetMotionValue(long ch, int bHasMotion) = 0;
  virtual BOOL GetMotionValue(long ch) = 0;

  // A viewer starts or ends a sub-stream session (the channel is not used).
  virtual BOOL StartDualStreaming(DUAL_STREAM_TYPE kind, int ch) = 0;
  virtual BOOL StopDualStreaming(DUAL_STREAM_TYPE kind, int ch) = 0;

  // PTZ, presets, patrol and outputs: FALSE for a channel outside 0-8 or
  // without a driver.
  virtual BOOL PanRight(long ch) = 0;
  virtual BOOL PanLeft(long ch) = 0;
  virtual BOOL TiltDown(long ch) = 0;
  virtual BOOL TiltUp(long ch) = 0;
  virtual BOOL ZoomWide(long ch) = 0;
  virtual BOOL ZoomTele(long ch) = 0;
  virtual BOOL Home(long ch) = 0;
  virtual BOOL UpRight(long ch) = 0;
  virtual BOOL UpLeft(long ch) = 0;
  virtual BOOL DownRight(long ch) = 0;
  virtual BOOL DownLeft(long ch) = 0;
  virtual BOOL FocusNear(long ch) = 0;
  virtual BOOL FocusFar(long ch) = 0;
  virtual BOOL AutoFocus(long ch) = 0;
  virtual BOOL PanStop(long ch) = 0;
  virtual BOOL TiltStop(long ch) = 0;
  virtual BOOL ZoomStop(long ch) = 0;
  virtual BOOL FocusStop(long ch) = 0;
  virtual BOOL TiltPanStop(long ch) = 0;
  virtual BOOL Move(long ch, int x, int y) = 0;
  virtual BOOL AreaZoom(long ch, int x, int y, float zoomRatio) = 0;
  virtual BOOL PTZbyJoystick(long ch, int x, int y, int z) = 0;
  virtual BOOL SetPreset(long ch, unsigned char number, const char* name) = 0;
  virtual BOOL GoToPreset(long ch, unsigned char number) = 0;
  virtual BOOL ClearPreset(long ch, unsigned char number) = 0;
  virtual void SetPatrol(long ch, int bEnable) = 0;
  virtual BOOL GetPatrolOpt(long ch, CPTZSettings::PatrolOpt& out) = 0;
  virtual void SetPatrolOpt(long ch, CPTZSettings::PatrolOpt options) = 0;
  virtual BOOL GetPTZSettings(long ch, CPTZSettings& s, CPTZSettingsExt& ext) = 0;
  // TRUE when the channel's driver took the level: FALSE without a driver
  // or while the camera is not connected (a driver's own request reports
  // nothing back).
  virtual BOOL SetDOLevel(long ch, int pin, bool on) = 0;
};

// The registered camera monitor; null until the daemon's start-up sets it,
// and in the roles without cameras (CGI, archive, dynamic DNS).
ICameraControl* CameraControl();
// Registers control (null to remove it).
void SetCameraControl(ICameraControl* control);
