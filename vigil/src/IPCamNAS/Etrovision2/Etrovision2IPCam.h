// CEtrovision2IPCam drives the Etrovision2 family's cameras and video
// servers. On connect it reads profile 1 of "/config/video.cgi": a device
// that does not stream RTP is switched to RTP and the attempt fails (the
// monitor's supervision connects again later); otherwise the RTSP port and
// the codec are taken and the stream pulled from "rtsp://host:port/". The
// I/O poller runs for models with inputs, the motion receiver for models
// that declare motion detection. PTZ, presets and outputs are GET orders
// whose outcome is not looked at; preset names live in the family's PTZ
// settings file.
//
// Only models of the family's table connect; the shipped table has none, so
// the shipped driver refuses every connect.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the RTSP client's thread inside the
// frame callback, under the camera's data lock, and reads only what
// OnConnect set before the stream started; PTZ, presets and outputs on
// their callers' threads under the monitor's channel lock.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops the workers and the stream before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Etrovision2/Etrovision2IOHandler.h"
#include "IPCamNAS/Etrovision2/Etrovision2IPCamInfo.h"
#include "IPCamNAS/Etrovision2/Etrovision2MDReceiver.h"
#include "RTSPClient/RTSPSourceImp.h"

class CEtrovision2IPCam : public CCamDriver, public CamDriverFactory<CEtrovision2IPCam> {
 public:
  static constexpr int kPresets = 16;

  CEtrovision2IPCam();
  ~CEtrovision2IPCam() override;

  // Read by CamDriverFactory for the factory row; the model lookups are the
  // family's own, as its model table can be swapped at run time.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_TOLMO}, 1, "Etrovision2 brand"};
  static int GetModelCount();
  static const char* GetModelName(int index);
  static LITE_BRAND GetModelBrand(int index);
  // The row named exactly modelName; -1 when none (always, as shipped).
  static int GetModelIndex(const char* modelName);

  int GetDINum() override;
  int GetDONum() override;
  // "out<n>=on|off" for output pin + 1, only when its bit changes.
  bool SetDOLevel(int pin, bool level) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override {}
  void Move(int, int) override {}
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override;
  void FocusFar() override;
  void PanStop() override { MoveStop(); }
  void TiltStop() override { MoveStop(); }
  void ZoomStop() override { MoveStop(); }
  void FocusStop() override;
  void TiltPanStop() override { MoveStop(); }
  // Presets 0 to 15; the camera takes the number as given. A new name
  // reaches GetPresetName at the next SyncPresetPoint.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 1310720; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  // G.711 for models with that codec; the type as passed in else.
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;

 protected:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const;
  // The record the PTZ settings file is addressed with.
  LITE_CONNECT_PARAM PtzRecord() const;
  // One GET whose outcome is not looked at.
  BOOL Order(const char* path);
  void MoveStop() { Order("/config/ptz_move_cont.cgi?p=0&t=0&z=0"); }
  // Saves the name of preset number as m_ptzParam holds it.
  void SavePresetName(BYTE number);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The stream page, the stored video settings: the codec.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  bool ReadStreamPage();
  bool TakeCodec(const CAMERA_VIDEO_PARAM& video);
  // The stream, the input and output poller, the motion session.
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;

  CEtrovision2MDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CEtrovision2IOHandler m_IOHandler;
  char m_DefaultVideoFormat[32];
  DWORD m_dwAudioCodec;  // read by the frame path; set before the stream starts
  BOOL m_bAudioEnable;
  DWORD m_RtspPort = 0;              // the connect's, for its stream
  ETROVISION2_PTZ_PARAM m_ptzParam;  // under the monitor's channel lock
};

// Readers of the driver's replies: as Etrovision2GetOptionsAsString2, and
// the value (up to a blank, CR, LF or ';') read as a decimal number after the
// key (Int) or from its last character on (Int2).
BOOL Etrovision2GetOptionsAsString3(const char* text, const char* key, char* out, int outSize);
BOOL Etrovision2GetOptionsAsInt(const char* text, const char* key, int& value);
BOOL Etrovision2GetOptionsAsInt2(const char* text, const char* key, int& value);
