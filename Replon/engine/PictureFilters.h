// CPictureFilters: what the player does to a channel's decoded picture
// before it is drawn, snapshot or exported: the OSD routine's drawing, the
// post-processing filters and the fisheye de-warping, in that order. The
// engine owns one and hands it each picture with the channel's values; it
// holds no engine state of its own (the selection comes as an argument).
//
// Threads: the post-processing settings and the display's copy belong to
// the engine thread (the settings come in as a command). The OSD routine
// is set from the window's thread and read under m_osdLock on the engine
// thread. The fisheye operations come from the window's thread, the
// set-up and the de-warping of pictures from the engine thread (the frame
// copy also from the caller's): each de-warper locks itself, and
// m_fisheyeLock guards the kept settings and modes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Replon/engine/PlayerCommands.h"
#include "Replon/engine/PlayerRecords.h"
#include "Replon/engine/PostProcess.h"
#include "base/Types.h"
#include "clientkit/codec/IMVPostProcess.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class C264DataSource;

// What the OSD routine is told of a channel's picture.
struct OsdValues {
  int camera = 0;  // the channel's camera index
  std::string name;
  DWORD flag = 0;  // the stream header's OSD flag word
  int cameraId = 0;
  clientkit::CDateTime time;  // the clock's, not the picture's
};
// The source's name, flag word and camera id with the camera and time.
OsdValues ReadOsdValues(C264DataSource& source, int camera, const clientkit::CDateTime& time);
// A player's picture (luma, Cr, Cb planes) as 24-bit blue-green-red pixels
// into pixels (w * h * 3 bytes), rows top-down or bottom-up.
void PlanarToPixels(const BYTE* picture, int width, int height, BYTE* pixels, bool bottomUp);

class CPictureFilters {
 public:
  // (camera number, planar picture, width, height, OSD flag word, camera
  // name, picture time, camera id, context): draws the OSD into a copy of
  // each picture before it is shown, on the engine thread.
  typedef void (*OsdCallback)(int camera, BYTE* picture, int width, int height, DWORD osdFlag, const char* cameraName,
                              const clientkit::CDateTime& time, int cameraId, void* context);

  // Every de-warper made with its defaults kept as the channel's settings.
  CPictureFilters();
  CPictureFilters(const CPictureFilters&) = delete;
  CPictureFilters& operator=(const CPictureFilters&) = delete;

  // ---- post-processing (engine thread)
  // The tool's ten values, in the order it sends them.
  void SetPostProcess(const int values[10]);
  // Some filter is on and it is for every channel or the selected one.
  bool PostProcessApplies(bool selected) const;

  // ---- the OSD routine (any thread)
  // A routine that only reads the picture (drawsOnPicture false) gets the
  // picture itself: no copy of it per shown picture. Of a picture held as
  // the decoder's frame that is its luma rows at the frame's own pitch,
  // the chroma elsewhere: such a routine reads no more than the luma.
  void SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture);
  bool HasOsd() const;

  // ---- the steps on a picture
  // The picture the renderer draws for channel ch (width x height planar
  // 4:2:0 of length w * h * 3 / 2): picture itself when no step changes
  // it, else the display's copy with the OSD drawn (osd: the channel's
  // values, null when it has no source), the filters run when selected
  // asks for them, and the view de-warped. picture is the frame's own or
  // DisplayCopy() already (a trimmed one). A de-warper set up for another
  // size is turned off, to be enabled again for this one.
  const BYTE* ForDisplay(int ch, bool selected, const BYTE* picture, int width, int height, const OsdValues* osd);
  // The same for the decoder's frame, which is never written: null when
  // no step changes it (the frame is drawn as it is), else the display's
  // copy made of its top width x height, the steps run on that.
  const BYTE* ForDisplay(int ch, bool selected, const clientkit::CDecodedPicture& picture, int width, int height,
                         const OsdValues* osd);
  std::vector<BYTE>& DisplayCopy() { return m_ppCopy; }
  // The OSD drawn on a picture of the caller's (a snapshot's), whether or
  // not the routine draws on the pictures shown.
  void DrawOsd(BYTE* picture, int width, int height, const OsdValues& osd);
  // Filters and de-warping on a picture of the caller's, its planes
  // completed to w * h * 3 / 2 bytes.
  void Prepare(int ch, bool selected, FrameRecord& frame);
  // The picture as 24-bit blue-green-red pixels after Prepare on a copy.
  void ToPixels(int ch, bool selected, const FrameRecord& frame, std::vector<BYTE>& pixels, bool bottomUp);
  // De-warps the picture when ch's de-warper is set up for its size; a
  // picture of another size is left as it is. True when de-warped.
  bool Dewarp(int ch, BYTE* picture, int width, int height);

  // ---- fisheye (channels 0 to kFisheyeChannels - 1; others: nothing, 0)
  // The channel's kept settings with the camera's mounting position into
  // its de-warper, set up on the channel's last picture (null: none yet).
  // 1 when set up (already or now).
  int EnableFisheye(int ch, int cameraPosition, const FrameRecord* last);
  BOOL IsFisheyeEnabled(int ch);
  // Keeps the de-warper's view in the channel's settings, then turns it off.
  void StoreFisheyeView(int ch);
  // Every channel's settings back to the defaults, every de-warper off.
  void ResetFisheye();
  // True when the view moved (the picture is to be drawn again).
  bool MoveFisheyeView(int ch, float pan, float tilt, float zoom, int view);
  void SetFisheyeViewType(int ch, int type);
  BOOL GetFisheyeViewType(int ch, int& type);
  void SetFisheyeCameraPosition(int ch, int position);
  BOOL GetFisheyeCameraPosition(int ch, int& position);
  // A mode value kept for the viewer.
  void SetFisheyeMode(int ch, int mode);
  BOOL GetFisheyeMode(int ch, int& mode);
  clientkit::IMVSettings GetFisheyeSettings(int ch);
  // The kept lens and view settings into the de-warper, also into a
  // running one (its views, view type and mounting position).
  void ApplyFisheyeSettings(int ch);
  // The PTZ view: on or off as the viewer turns it; a reset turns it off
  // and brings the four views, kept and running, back to their start.
  void SetFisheyePtz(int ch, BOOL on);
  BOOL IsFisheyePtz(int ch);
  void ResetFisheyePtz(int ch);

 private:
  struct Osd {
    OsdCallback routine = nullptr;
    void* context = nullptr;
    bool draws = true;
  };
  Osd TakeOsd() const;
  // Which steps change a w x h picture of channel ch (the OSD routine
  // taken into osd); a de-warper set up for another size is turned off.
  bool Steps(int ch, bool selected, int w, int h, Osd& osd, bool& filter, bool& dewarp);
  void RunSteps(int ch, const Osd& osd, bool filter, bool dewarp, BYTE* picture, int w, int h, const OsdValues* values);

  // engine thread
  PostProcessSettings m_pp;
  std::vector<BYTE> m_ppCopy;

  mutable clientkit::CCriticalSection m_osdLock;
  Osd m_osd GUARDED_BY(m_osdLock);

  // de-warpers lock themselves; m_fisheyeLock guards the settings and modes
  std::unique_ptr<clientkit::CIMVPostProcess> m_pImv[kFisheyeChannels];
  clientkit::CCriticalSection m_fisheyeLock;
  clientkit::IMVSettings m_imvParams[kFisheyeChannels] GUARDED_BY(m_fisheyeLock);
  int m_nFisheyeMode[kFisheyeChannels] GUARDED_BY(m_fisheyeLock) = {};
  BOOL m_bFisheyePtz[kFisheyeChannels] GUARDED_BY(m_fisheyeLock) = {};
};

}  // namespace replon
