// CHitron2IPCam drives a Hitron2 camera (Eneo, two generations: model A
// cameras, whose names begin with NL, and the megapixel NX cameras). On
// connect it reads the camera's "/config.txt" (RTSP port, codec, PTZ),
// sets up the camera's audio and second stream over HTTP, pulls the main
// stream over RTSP ("/1/stream1" for model A, "/1/stream0" for NX) and
// starts the event receiver for inputs and motion. The recorder's QCIF and
// CIF sub-streams each take the next stream number in a client of their
// own; QCIF is paced to one picture per 500 ms (model A) or 200 ms (NX).
// Model A clients send a keep-alive every 58 s. PTZ (model A cameras whose
// options name it) goes as "/ptz/control.php?" requests; the camera counts
// presets from 1 and the recorder keeps their names.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects, main and sub-streams alike; frames arrive on the three
// clients' stream threads, inputs and motion on the event receiver's; PTZ
// and presets run on their callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every thread before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/Hitron2/Hitron2IPCamInfo.h"
#include "IPCamNAS/Hitron2/Hitron2MDReceiver.h"
#include "IPCamNAS/Hitron2/Hitron2RTSPClient.h"

class CHitron2IPCam : public CCamDriver, public CamDriverFactory<CHitron2IPCam> {
 public:
  static constexpr int kPresets = 32;
  static constexpr DWORD kReplyIntervalMs = 58000;
  static const CamPresetFile kPresetFile;

  CHitron2IPCam();
  ~CHitron2IPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_ENEO}, 1, "Hitron2 brand"};
  static constexpr const auto& kModels = kHitron2Models;

  // The QCIF client's frames, paced, on to QCIFDataCallback.
  static void Hitron2QCIFDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID context);

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int, bool) override { return false; }  // no outputs to switch
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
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
  // Named only once the camera took the preset.
  void SetPreset(BYTE number, const char* name) override;
  // Forgets the name; the camera keeps its position.
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 0x100000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  // G.726 at the camera's bit rate (model A) or G.711 (NX).
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

 protected:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kHitron2Models.At(m_ModelIndex); }
  // "/ptz/control.php?<command>" unless disconnected; the answer not judged.
  void Ptz(const char* command);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The configuration page, then the audio (model A) or the second stream
  // set to what the sub-stream expects (NX).
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  // The RTSP port, the NX sound switched to G.711 and model A's PTZ from
  // the configuration page; true when the main stream is H.264.
  bool TakeConfig(const CamHttpTarget& cam, const char* page);
  bool ReadModelAAudio(const CamHttpTarget& cam);
  void PrepareNXSecondStream(const CamHttpTarget& cam);
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;

  CHitron2MDReceiver m_MDReceiver;
  CHitron2RTSPClient m_rtspClient;
  // Read by the frame path; written by OnConnect before the stream starts.
  DWORD m_dwAudioCodec = 0;
  BOOL m_bAudioEnable = FALSE;
  DWORD m_QCIFLastTime = 0;  // the QCIF client's thread only
  long m_RTSPPort = 554;
  long m_iStreamID = 0;
  BOOL m_bIsModelA = TRUE;
  CHitron2RTSPClient m_qcif_rtspClient;
  CHitron2RTSPClient m_cif_rtspClient;
};
