// CSercommIPCam drives one Sercomm camera (LevelOne, Linksys and Cisco
// models). On connect it reads the camera's configuration (up to three
// tries), then starts the streams of the stored format choice and the
// camera's audio setting: MPEG-4 and/or audio over RTSP ("media.sav",
// "video.sav" or "audio.sav"), MJPEG over HTTP beside it, and the I/O
// poller for models with inputs or outputs. The family reports no motion.
// PTZ, presets and the outputs are in SercommPTZ.cpp: "cmd=" models
// (PVC2300, WVC2300, CIVS-IPC-2500 and -2500W) address presets by name, the
// others ("mv=") by number.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on receiver threads and reads only what
// OnConnect set before any stream started; PTZ, preset and output commands
// run on the caller's thread under the monitor's channel lock.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "IPCamNAS/Sercomm/SercommReceivers.h"
#include "RTSPClient/RTSPSourceImp.h"

class CSercommIPCam : public CCamDriver, public CamDriverFactory<CSercommIPCam> {
 public:
  CSercommIPCam();
  ~CSercommIPCam() override;

  // Read by CamDriverFactory for the factory row; the brands (a list the
  // setup reads at run time) and the model lookup are the family's own.
  static constexpr const auto& kModels = kSercommModels;
  static int GetBrandCount();
  static LITE_BRAND GetBrand(int index);
  static int GetModelIndex(const char* modelName);
  // The MJPEG receiver's pictures, stamped now; cam is the driver.
  static void FnWrap_DataCallback(BYTE* buf, int len, BOOL isAudio, void* cam);
  static void RTPPaddingCallback(BYTE*, int, LPVOID) {}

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
  void Move(int x, int y) override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override {}
  void FocusFar() override {}
  void AutoFocus() override {}
  // Presets 0-8 are the camera's 1-9.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override;
  BOOL SupportMove() override { return SupportHome(); }

  DWORD EstimateVideoBufferSize() override;
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* type) override;

  // Reads the camera's configuration into param; the format choice in it
  // becomes the channel's compression (MPEG-4 when the read failed).
  BOOL GetParameter(SERCOMM_GENERAL_PARAM* param);

  // For tests.
  const SERCOMM_GENERAL_PARAM& CurrentParam() const { return m_currParam; }
  int G726Rate() const { return m_G726kbps.load(); }
  bool HasIOPoller() const { return m_pIOHandler != nullptr; }
  const CSercommMjpgReceiver* MjpgReceiver() const { return m_pMjpgReceiver; }

 private:
  DWORD PTZCaps() const override { return Row() != nullptr ? Row()->PTZCaps : 0; }
  const SERCOMM_MODEL_PARAM* Row() const { return kSercommModels.At(m_ModelIndex); }
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  bool Connected() const { return GetChStatus() == qvCamConnected; }
  // The models that take "cmd=" commands and presets by name.
  bool CmdModel() const;
  bool PresetsSupported() const;
  BOOL Send(const QvString& path);
  // A request written as it stands; the answer is read and dropped. FALSE
  // when the connection did not come up.
  BOOL SendRaw(const QvString& request);
  QvString RawRequest(const QvString& target) const;
  void OnPanTilt(const char* code);
  void OnZoom(const char* code);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The camera's configuration; a camera without an account is not asked.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  BOOL StartRtsp(bool audioOn);
  void StartMjpeg();
  void StartIOPoller(int di, int dout);
  void StopStreams() override;

  CRTSPSourceImp* m_pRTSPClient;
  CSercommIOHandler* m_pIOHandler;
  CSercommMjpgReceiver* m_pMjpgReceiver;
  // The G.726 rate of the session's description; 0 until the first sound
  // frame or the end of the start, whichever comes first, reads it (the
  // sound may arrive before the start returns).
  std::atomic<int> m_G726kbps;
  SERCOMM_GENERAL_PARAM m_currParam;
  LITE_PROTOCOL m_Protocol;
};

// The parameter set a camera starts from before its configuration is read.
void SetSercommParamDefaultValue(SERCOMM_GENERAL_PARAM* param);
// src into dst (dstLen bytes) with each blank written "%20"; stops before
// what would not leave room for the terminator. TRUE when the result fits.
BOOL ConvertHTTPString(const char* src, char* dst, int dstLen);
