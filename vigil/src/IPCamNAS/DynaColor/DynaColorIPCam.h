// CDynaColorIPCam drives the DynaColor family's cameras. On connect it reads
// the camera's settings in one list request, turns on the camera stream that
// the channel's codec needs and the camera's audio where they are off (one
// update request), then takes the stream over RTSP ("jpeg", "mpeg4", "h264"
// or "h264_2"), with the motion levels the camera pushes on port 5656 and,
// for models with pins, the input/output poller. One snapshot receiver
// carries both sub-streams; its running is tied to the CIF sub-stream.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the RTSP client's thread inside the
// frame callback and reads only what OnConnect set before the stream
// started; outputs and dual streaming on their callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/DynaColor/DynaColorIPCamInfo.h"
#include "IPCamNAS/DynaColor/DynaColorReceivers.h"
#include "RTSPClient/RTSPSourceImp.h"

class CDynaColorIPCam : public CCamDriver, public CamDriverFactory<CDynaColorIPCam> {
 public:
  static constexpr int kPresets = 10;
  static const CamPresetFile kPresetFile;

  CDynaColorIPCam();
  ~CDynaColorIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {
      {LITE_BRAND_ARM, LITE_BRAND_DYNACOLOR, LITE_BRAND_VIDEOSEC, LITE_BRAND_GRUNDIG}, 4, "DynaColor brand"};
  static constexpr const auto& kModels = kDynaColorModels;

  // The camera's stream list after the connect's correction: the entries
  // and, when the camera's list must change, the new one (empty when it
  // may stay). FALSE for a layout the model type does not have.
  static BOOL CorrectResolution(DynacolorModleTypeEnum type, int codec, const char* list, QvString* update,
                                QvString* corrected);
  // Whether H.264 comes from the second stream ("h264_2") for that list.
  static bool SecondH264Stream(DynacolorModleTypeEnum type, const char* list);

  int GetDINum() override;
  int GetDONum() override;
  // "/cgi-bin/io/output.cgi?action=<pin+1>:/" (on) or ":\" (off), only on
  // a change; the bit follows the order whatever the camera answers.
  bool SetDOLevel(int pin, bool on) override;
  // PTZ through "/cgi-bin/com/ptz.cgi?"; nothing while disconnected.
  void PanRight() override { Ptz("continuouspantiltmove=40,0"); }
  void PanLeft() override { Ptz("continuouspantiltmove=-40,0"); }
  void TiltDown() override { Ptz("continuouspantiltmove=0,-40"); }
  void TiltUp() override { Ptz("continuouspantiltmove=0,40"); }
  void ZoomWide() override { Ptz("continuouszoommove=-40"); }
  void ZoomTele() override { Ptz("continuouszoommove=40"); }
  // Towards a point of a 320 x 240 picture, for 200 ms, whatever the state.
  void Move(int x, int y) override;
  void UpRight() override { Ptz("continuouspantiltmove=30,30"); }
  void UpLeft() override { Ptz("continuouspantiltmove=-30,30"); }
  void DownRight() override { Ptz("continuouspantiltmove=30,-30"); }
  void DownLeft() override { Ptz("continuouspantiltmove=-30,-30"); }
  void FocusNear() override { Ptz("autofocus=off", "rfocus=100"); }
  void FocusFar() override { Ptz("autofocus=off", "rfocus=-100"); }
  void AutoFocus() override { Ptz("autofocus=on"); }
  void PanStop() override { Ptz("continuouspantiltmove=0,0"); }
  void TiltStop() override { Ptz("continuouspantiltmove=0,0"); }
  void ZoomStop() override { Ptz("continuouszoommove=0"); }
  void FocusStop() override { Ptz("continuousfocusmove=0"); }
  void TiltPanStop() override { Ptz("continuouspantiltmove=0,0"); }
  // Presets 0-9 (the camera numbers them from 1); named only when the
  // camera took the preset.
  void SetPreset(BYTE number, const char* name) override;
  // Forgets the name whatever the camera answers.
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override;

  DWORD EstimateVideoBufferSize() override { return 1310720; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

 protected:
  void StopStreams() override;
  bool ValidModel() const { return m_ModelIndex >= 0 && m_ModelIndex < sm_DynaColorModelCount; }
  const LITE_MODEL_PARAM* Row() const { return kDynaColorModels.At(m_ModelIndex); }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // One settings listing: resolution, audio, RTSP port; what the camera
  // must change is updated; the codec and the stream's name settled.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  int StoredFormat(const LITE_CONNECT_PARAM& param);
  bool UpdateCamera(const QvString& resolution, const QvString& audio);
  bool TakeCodec(int codec, DynacolorModleTypeEnum type, const QvString& corrected);
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool StartRtsp(LITE_PROTOCOL protocol);
  // One GET to the camera, status 200 or 204; the answer is not kept.
  BOOL Send(const QvString& path);
  // The PTZ orders "/cgi-bin/com/ptz.cgi?<first>" (and <second>) unless
  // disconnected.
  void Ptz(const char* first, const char* second = nullptr);
  // The audio step of the connect: sets the codec and the audio switch and
  // appends what the camera must change to update. FALSE for a bit rate
  // the family has no type for.
  BOOL SetUpAudio(const char* settings, QvString* update);
  // One GET to the camera; the reply into buf.
  BOOL Read(const char* command, char* buf, int size, DWORD timeoutMs);

  CDynaColorMDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CDynaColorIOHandler m_IOHandler;
  CDynaColorSubStreamReceiver m_subStream_MjpegReceiver;
  DWORD m_dwAudioCodec;  // written by OnConnect before the stream starts
  BOOL m_bAudioEnable;
  BOOL m_bDynacolorMergeNALWorkAround;
  // The connect's, for its stream.
  char m_RtspPortText[32] = "554";
  const char* m_pStreamName = "jpeg";
};
