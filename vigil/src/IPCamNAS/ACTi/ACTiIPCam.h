// CACTiIPCam drives one channel of an ACTi camera or video server. On
// connect it configures the device over its CGI pages (second MJPEG stream
// of the TCM line, ports, streaming method, the serial line of a PTZ head,
// encoder) and takes the main stream over the camera's TCP 2.0 protocol
// (LITE_PROTOCOL_TCP) or RTSP over UDP (track "track1"); the sub-stream is
// RTSP track "track2", feeding the CIF sub-stream with every frame and the
// QCIF one with every third.
//
// Frames carry a 44-byte frame block: in front over TCP 2.0, as a trailer
// (44 or 46 bytes) over RTP once "RTP_B2=2" is set. The callbacks strip it,
// stop the main stream when its codec byte names another codec than the
// connected one (until the next connect), and read motion from it on the
// models that report motion in the stream; the others get the motion
// session on the control port. Inputs and outputs are polled.
//
// PTZ commands are bytes of the head's protocol script, sent in a command
// block on a connection of their own to the control port after a login;
// a lock of the driver keeps one camera's exchanges from overlapping.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls; callbacks run on the receiver
// threads and read what OnConnect set before any stream started; PTZ,
// preset and output commands on callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor;
// the destructor stops every worker before the members go.
#pragma once

#include <atomic>
#include <memory>

#include "IPCamNAS/ACTi/ACTiIOHandler.h"
#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/ACTi/ACTiMDReceiver.h"
#include "IPCamNAS/ACTi/PTZHelperImp.h"
#include "IPCamNAS/ACTi/TCPReceiver.h"
#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "base/SocketHelper_linux.h"

enum ACTi_PTZ_CONTROL_STATUS {
  ACTi_PTZ_Idle = 0,
  ACTi_PTZ_Connected = 1,
  ACTi_PTZ_IDNotPassed = 2,
  ACTi_PTZ_IDPassed = 3,
  ACTi_PTZ_InControl = 4
};

constexpr int kACTiFrameBlock = 44;
constexpr DWORD kACTiPTZCommand = 54;

// The direction command ("MOVEUPLEFT", ...; 14 bytes) and speeds of a point
// of a width x height picture: the farther from the centre, the faster.
void ACTiDecideMovingDirectionAndSpeed(int width, int height, int x, int y, char* direction, BYTE& panSpeed,
                                       BYTE& tiltSpeed);
// Kept with the PTZ operations for a preset position text; it reads
// nothing, leaves its outputs as they are and answers TRUE.
BOOL ACTiParsePresetPos(char* presetPos, char* name, char* type, int& no);
// The length of the frame block at the end of an RTP frame: 44, 46 or 0.
int ACTiTrailerLength(const BYTE* frame, int length);

class CACTiIPCam : public CCamDriver, public CamDriverFactory<CACTiIPCam> {
 public:
  CACTiIPCam();
  ~CACTiIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_ACTi}, 1, "ACTi brand"};
  static constexpr const auto& kModels = kACTiModels;

  static int GetModelIndex(const char* modelName);

  // Stream callbacks (cam is the driver).
  static void FnWrap_DataCallback(BYTE* buf, int len, BOOL isAudio, LPVOID cam);
  static void FnWrap_DataCallbackforUDP(BYTE* buf, int len, BOOL isAudio, DWORD time, LPVOID cam);
  static void DualStreamDataCallback(BYTE* buf, int len, BOOL isAudio, DWORD time, LPVOID cam);

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  // A point of a 320 x 240 picture: a diagonal move, then its stop.
  void Move(int x, int y) override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override;
  void FocusFar() override;
  void PanStop() override;
  void TiltStop() override;
  void ZoomStop() override;
  void FocusStop() override;
  void TiltPanStop() override;
  // Presets 0-15 (1-16 towards the camera); others are ignored.
  void SetPreset(BYTE preset, const char* name) override;
  void ClearPreset(BYTE preset) override;
  void GoToPreset(BYTE preset) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int preset) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override;

  DWORD EstimateVideoBufferSize() override { return 0x140000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* data, int len) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  void RegisterMDStatusCallBack(fnMotionCallback fn, long id);
  // Motion flags of one frame (block in front over TCP, trailer over RTP),
  // reported through the motion callback.
  void GetMDinformation(BYTE* buf, int len);
  // One PTZ exchange: the script's bytes of command (after "ZOOMSPEED" on
  // Pelco-D heads), on a connection of its own to the control port.
  void OnPtz(const char* command, BYTE param1, BYTE param2);

 protected:
  DWORD PTZCaps() const override { return Row() != nullptr ? Row()->PTZCaps : 0; }

 private:
  const LITE_MODEL_PARAM* Row() const { return kACTiModels.At(m_ModelIndex); }
  // Motion comes in the stream (the model's group and the codec).
  bool StreamMotion() const;
  bool ConnectedForPtz() const REQUIRES(m_csPTZ) { return GetChStatus() == qvCamConnected && m_hPTZ != nullptr; }
  int PtzType() const { return m_ptzParam.PTZTypeIndex; }
  bool DynaColor() const;
  bool SingleSpeed() const;
  void Diagonal(const char* command);
  void StopMove();
  LITE_CONNECT_PARAM PresetRecord() const;
  void StorePresetName(int preset);
  // One exchange's steps, run by OnPtz under m_csPTZ.
  BOOL ConnectPTZ() REQUIRES(m_csPTZ);
  BOOL DisconnectPTZ() REQUIRES(m_csPTZ);
  BOOL CheckPTZIDPassword(const char* id, const char* password) REQUIRES(m_csPTZ);
  BOOL SendPTZCommand(DWORD command, const BYTE* data, DWORD len) REQUIRES(m_csPTZ);
  void SetupDualStream(class CACTiDevice& dev);
  void ReadPorts(class CACTiDevice& dev, const LITE_MODEL_PARAM& row, int ports[4]);
  void SetupPtz(class CACTiDevice& dev, const LITE_CONNECT_PARAM& param, const LITE_MODEL_PARAM& row);
  BOOL StartMainStream(class CACTiDevice& dev, const LITE_MODEL_PARAM& row, const int ports[4], int rtspPort);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The CGI pages: second stream, ports, system, streaming method, serial
  // line, encoder.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  // The main stream, the motion session, the input and output poller.
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool ReadSystem(class CACTiDevice& dev);
  void SetStreamingMethod(class CACTiDevice& dev, const LITE_MODEL_PARAM& row);
  void SetupEncoder(class CACTiDevice& dev);
  void ReadH264Resolution(class CACTiDevice& dev);
  int ReadFirmware(class CACTiDevice& dev);
  void StopStreams() override;
  void TrackMotion(BOOL on);

  CACTiMDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CRTSPSourceImp m_rtspClient2;
  CACTiIOHandler m_IOHandler;
  CTcpReceiver m_TcpReceiver;
  std::atomic<fnMotionCallback> m_MotionFunc{nullptr};
  char m_DefaultVideoFormat[128];
  int m_ControlPort;
  // Guards the PTZ exchange: the control connection and its state, and the
  // head's script the exchange reads and the connect opens and closes.
  CQvCritSec m_csPTZ;
  std::unique_ptr<CSocketHelper> m_pSocketPTZ GUARDED_BY(m_csPTZ);
  cPTZ* m_hPTZ GUARDED_BY(m_csPTZ);
  int m_PTZConnectionStatus GUARDED_BY(m_csPTZ);
  int m_TheTokenHolder GUARDED_BY(m_csPTZ);
  int m_BaudRate;
  // Written by the stream's thread (one main-stream source runs at a time).
  BOOL m_bHasMotion;
  int m_fpsNUM;
  char m_dayNightMode[12];
  DWORD m_dwAudioCodec;
  std::atomic<BOOL> m_bFormatChanged;
  int m_iPanSpeed;
  int m_iTiltSpeed;
  DWORD m_BaudrateList[128];
  LITE_PROTOCOL m_Protocol;
  ACTi_PTZ_PARAM m_ptzParam;
  int m_RTSPPort;
  // The connect's: the ports read and the main stream's RTSP port.
  int m_Ports[4];
  int m_MainRtspPort;
  int m_iSendMinFrame;  // sub-stream thread only
  bool m_bSubStreamRunning;
};
