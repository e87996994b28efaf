/*
 * Runs a planar 4:2:0 picture through up to three steps: the OSD routine, the filters and the
 * de-warper. On the display path Steps decides which of them change the picture and RunSteps
 * carries them out, on one copy shared by the channels, so a picture that nothing changes is not
 * copied. A caller's own record goes through Prepare or ToPixels, which filter and de-warp it and
 * leave the OSD to DrawOsd. The fisheye part keeps settings per channel beside the de-warpers:
 * EnableFisheye loads them, and StoreFisheyeView reads them back before it turns the de-warper
 * off.
 */
#include "Replon/engine/PictureFilters.h"

#include "Replon/net/DataSource.h"
#include "clientkit/render/ColorSpace.h"

namespace replon {

namespace {

bool FisheyeChannel(int ch) { return ch >= 0 && ch < kFisheyeChannels; }

// The cast comes first so that the product is formed in size_t, not int. 352 x 288 gives 101376 *
// 3 / 2 = 152064 bytes: the luma and two chroma planes of 25344 each.
size_t PictureLength(int w, int h) { return static_cast<size_t>(w) * h * 3 / 2; }

}  // namespace

OsdValues ReadOsdValues(C264DataSource& source, int camera, const clientkit::CDateTime& time) {
  OsdValues v;
  v.camera = camera;
  v.time = time;
  source.GetOSDInfo(v.name, v.flag);
  source.GetCameraID(v.cameraId);
  return v;
}

void PlanarToPixels(const BYTE* picture, int w, int h, BYTE* pixels, bool bottomUp) {
  static const clientkit::CColorSpace colour;
  // Cr lies before Cb in the picture, but Cb is passed first. At 704 x 576 luma is 405504 and
  // chroma 101376, so Cr starts at 405504 and Cb at 506880.
  const size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(w / 2) * (h / 2);
  colour.ConvertPlanes(picture, picture + luma + chroma, picture + luma, w, h, pixels, w * 3, 24,
                       bottomUp ? TRUE : FALSE, TRUE);
}

CPictureFilters::CPictureFilters() {
  for (int ch = 0; ch < kFisheyeChannels; ++ch) {
    // Made for every channel here and never replaced, so the methods below check the channel
    // number but not the pointer.
    m_pImv[ch].reset(new clientkit::CIMVPostProcess);
    m_pImv[ch]->GetParams(&m_imvParams[ch]);  // a fresh de-warper's are the defaults
  }
  BuildGammaTables();
}

// ---- post-processing ------------------------------------------------------------

void CPictureFilters::SetPostProcess(const int values[10]) { m_pp = PostProcessSettings::From(values); }

bool CPictureFilters::PostProcessApplies(bool selected) const {
  return (m_pp.allChannels || selected) && m_pp.AnyFilter();
}

// ---- the OSD routine -------------------------------------------------------------

void CPictureFilters::SetOsdCallback(OsdCallback routine, void* context, bool drawsOnPicture) {
  // All three change under one lock, so TakeOsd cannot pair a new routine with the old context.
  clientkit::CCritSecLock lock(m_osdLock);
  m_osd.routine = routine;
  m_osd.context = context;
  m_osd.draws = drawsOnPicture;
}

bool CPictureFilters::HasOsd() const { return TakeOsd().routine != nullptr; }

CPictureFilters::Osd CPictureFilters::TakeOsd() const {
  clientkit::CCritSecLock lock(m_osdLock);
  return m_osd;
}

void CPictureFilters::DrawOsd(BYTE* picture, int w, int h, const OsdValues& v) {
  // The routine runs from a copy with the lock released, so a slow one does not hold up
  // SetOsdCallback. A picture already under way goes on with the routine it took.
  const Osd osd = TakeOsd();
  if (osd.routine) osd.routine(v.camera, picture, w, h, v.flag, v.name.c_str(), v.time, v.cameraId, osd.context);
}

// ---- the steps on a picture ------------------------------------------------------

bool CPictureFilters::Steps(int ch, bool selected, int w, int h, Osd& osd, bool& filter, bool& dewarp) {
  osd = TakeOsd();
  filter = PostProcessApplies(selected);
  dewarp = false;
  if (FisheyeChannel(ch) && m_pImv[ch]->IsSetUp()) {
    dewarp = !m_pImv[ch]->IsSizeChanged(w, h);
    // Left set up for the old size it would answer enabled, so no enable
    // would set it up again, and never de-warp the new size.
    if (!dewarp) m_pImv[ch]->Reset();
  }
  // A routine that only reads does not count as a change, so on its own it costs no copy.
  return (osd.routine && osd.draws) || filter || dewarp;
}

void CPictureFilters::RunSteps(int ch, const Osd& osd, bool filter, bool dewarp, BYTE* picture, int w, int h,
                               const OsdValues* values) {
  // The OSD goes first, so what it draws is filtered and de-warped along with the picture. Without
  // values, as for a channel with no source, the routine is skipped and the other steps still run.
  if (osd.routine && values) {
    osd.routine(values->camera, picture, w, h, values->flag, values->name.c_str(), values->time, values->cameraId,
                osd.context);
  }
  if (filter) ApplyFilters(m_pp, picture, w, h);
  if (dewarp) m_pImv[ch]->Process(picture);
}

const BYTE* CPictureFilters::ForDisplay(int ch, bool selected, const BYTE* picture, int w, int h,
                                        const OsdValues* values) {
  Osd osd;
  bool filter = false, dewarp = false;
  BYTE* own = m_ppCopy.data();
  if (Steps(ch, selected, w, h, osd, filter, dewarp)) {
    // A picture that already lies in the display copy is worked on in place; assigning a vector
    // from its own elements is not allowed.
    if (picture != own) m_ppCopy.assign(picture, picture + PictureLength(w, h));
    // Fetched again because the assign may have moved the buffer. The pointer returned holds until
    // the copy is next filled or resized, for whichever channel.
    own = m_ppCopy.data();
    RunSteps(ch, osd, filter, dewarp, own, w, h, values);
    return own;
  }
  // A routine that only reads is given the picture as it lies.
  RunSteps(ch, osd, filter, dewarp, const_cast<BYTE*>(picture), w, h, values);
  return picture;
}

const BYTE* CPictureFilters::ForDisplay(int ch, bool selected, const clientkit::CDecodedPicture& picture, int w, int h,
                                        const OsdValues* values) {
  Osd osd;
  bool filter = false, dewarp = false;
  if (!Steps(ch, selected, w, h, osd, filter, dewarp)) {
    // A routine that only reads is told of the picture without a copy of
    // it: it is given the frame's luma rows as they lie.
    if (osd.routine && values) RunSteps(ch, osd, false, false, const_cast<BYTE*>(picture.luma), w, h, values);
    return nullptr;
  }
  m_ppCopy.resize(PictureLength(w, h));
  // A failed copy gives the same null as an unchanged picture, so the caller draws the frame
  // itself, without any step.
  if (!CopyPicturePlanes(picture, w, h, m_ppCopy.data())) return nullptr;
  RunSteps(ch, osd, filter, dewarp, m_ppCopy.data(), w, h, values);
  return m_ppCopy.data();
}

void CPictureFilters::Prepare(int ch, bool selected, FrameRecord& frame) {
  const int w = frame.width, h = frame.height;
  frame.OwnBytes();
  // Only bytes added at the end get 128, the neutral chroma value. A 352 x 288 record holding luma
  // alone grows from 101376 to 152064 bytes and shows as grey; a longer one is cut.
  frame.data.resize(PictureLength(w, h), 128);
  if (PostProcessApplies(selected)) ApplyFilters(m_pp, frame.data.data(), w, h);
  Dewarp(ch, frame.data.data(), w, h);
}

void CPictureFilters::ToPixels(int ch, bool selected, const FrameRecord& frame, std::vector<BYTE>& pixels,
                               bool bottomUp) {
  // The steps write to the picture, so they run on a copy and the caller's frame stays as it was.
  FrameRecord copy = frame;
  Prepare(ch, selected, copy);
  pixels.resize(static_cast<size_t>(copy.width) * copy.height * 3);
  PlanarToPixels(copy.data.data(), copy.width, copy.height, pixels.data(), bottomUp);
}

bool CPictureFilters::Dewarp(int ch, BYTE* picture, int w, int h) {
  // Unlike Steps, a size mismatch here leaves the de-warper set up, so a picture of another size
  // does not turn off the view being shown.
  if (!FisheyeChannel(ch) || !m_pImv[ch]->IsSetUp() || m_pImv[ch]->IsSizeChanged(w, h)) return false;
  m_pImv[ch]->Process(picture);
  return true;
}

// ---- fisheye ----------------------------------------------------------------------

int CPictureFilters::EnableFisheye(int ch, int cameraPosition, const FrameRecord* last) {
  if (!FisheyeChannel(ch)) return 0;
  clientkit::CIMVPostProcess& imv = *m_pImv[ch];
  // When already set up, the position passed in is not applied; SetFisheyeCameraPosition changes
  // it on a running de-warper.
  if (imv.IsSetUp()) return 1;
  {
    clientkit::CCritSecLock lock(m_fisheyeLock);
    // Kept even when there is no picture yet and the call returns 0.
    m_imvParams[ch].cameraPosition = cameraPosition;
    imv.SetParams(m_imvParams[ch]);
  }
  // Declared outside the call because the picture pointer may refer to it until Setup has run.
  std::vector<BYTE> scratch;
  const BYTE* picture = last ? last->PlanarBytes(scratch) : nullptr;
  if (!picture) return 0;
  // Set up on it, not written: each de-warp is given its picture.
  return imv.Setup(const_cast<BYTE*>(picture), last->width, last->height) ? 1 : 0;
}

BOOL CPictureFilters::IsFisheyeEnabled(int ch) { return FisheyeChannel(ch) && m_pImv[ch]->IsSetUp() ? TRUE : FALSE; }

void CPictureFilters::StoreFisheyeView(int ch) {
  if (!IsFisheyeEnabled(ch)) return;
  {
    clientkit::CCritSecLock lock(m_fisheyeLock);
    // Must come before the Reset below, which puts the de-warper back to its defaults and would
    // lose the view.
    m_pImv[ch]->GetParams(&m_imvParams[ch]);
  }
  m_pImv[ch]->Reset();
}

void CPictureFilters::ResetFisheye() {
  clientkit::CCritSecLock lock(m_fisheyeLock);
  for (int ch = 0; ch < kFisheyeChannels; ++ch) {
    // The values kept by SetFisheyeMode are not touched by this reset.
    m_pImv[ch]->Reset();
    m_pImv[ch]->GetParams(&m_imvParams[ch]);  // a reset de-warper holds the defaults
    m_bFisheyePtz[ch] = FALSE;
  }
}

bool CPictureFilters::MoveFisheyeView(int ch, float pan, float tilt, float zoom, int view) {
  if (!IsFisheyeEnabled(ch)) return false;
  // Moves the running view only. The kept settings, and so GetFisheyeSettings, do not follow until
  // StoreFisheyeView reads the view back.
  m_pImv[ch]->SetPosition(pan, tilt, zoom, 0, view);
  return true;
}

void CPictureFilters::SetFisheyeViewType(int ch, int type) {
  if (IsFisheyeEnabled(ch)) m_pImv[ch]->SetViewType(type);
}

BOOL CPictureFilters::GetFisheyeViewType(int ch, int& type) {
  // When the de-warper is off, type is left as the caller set it.
  return IsFisheyeEnabled(ch) && m_pImv[ch]->GetViewType(&type) ? TRUE : FALSE;
}

void CPictureFilters::SetFisheyeCameraPosition(int ch, int position) {
  if (IsFisheyeEnabled(ch)) m_pImv[ch]->SetCameraPosition(position);
}

BOOL CPictureFilters::GetFisheyeCameraPosition(int ch, int& position) {
  return IsFisheyeEnabled(ch) && m_pImv[ch]->GetCameraPosition(&position) ? TRUE : FALSE;
}

void CPictureFilters::SetFisheyeMode(int ch, int mode) {
  if (!FisheyeChannel(ch)) return;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  m_nFisheyeMode[ch] = mode;
}

BOOL CPictureFilters::GetFisheyeMode(int ch, int& mode) {
  if (!FisheyeChannel(ch)) return FALSE;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  mode = m_nFisheyeMode[ch];
  return TRUE;
}

clientkit::IMVSettings CPictureFilters::GetFisheyeSettings(int ch) {
  // A channel out of range gets these zeroed settings, not the de-warper's defaults.
  clientkit::IMVSettings s{};
  if (!FisheyeChannel(ch)) return s;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  return m_imvParams[ch];
}

void CPictureFilters::ApplyFisheyeSettings(int ch) {
  if (!FisheyeChannel(ch)) return;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  const clientkit::IMVSettings& s = m_imvParams[ch];
  clientkit::CIMVPostProcess& imv = *m_pImv[ch];
  imv.SetParams(s);
  // A de-warper not yet set up takes them at its set-up.
  if (!imv.IsSetUp()) return;
  imv.SetViewType(s.viewType);
  imv.SetCameraPosition(s.cameraPosition);
  // The de-warper numbers its views from 1 and the arrays from 0: view 1 takes pan[0], view 4
  // takes pan[3].
  for (int v = 1; v <= 4; ++v) imv.SetPosition(s.pan[v - 1], s.tilt[v - 1], s.zoom[v - 1], 0, v);
}

void CPictureFilters::SetFisheyePtz(int ch, BOOL on) {
  if (!FisheyeChannel(ch)) return;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  m_bFisheyePtz[ch] = on ? TRUE : FALSE;
}

BOOL CPictureFilters::IsFisheyePtz(int ch) {
  if (!FisheyeChannel(ch)) return FALSE;
  clientkit::CCritSecLock lock(m_fisheyeLock);
  return m_bFisheyePtz[ch];
}

void CPictureFilters::ResetFisheyePtz(int ch) {
  if (!FisheyeChannel(ch)) return;
  clientkit::IMVSettings start{};
  clientkit::CIMVPostProcess().GetParams(&start);  // a new de-warper holds the start views
  clientkit::CCritSecLock lock(m_fisheyeLock);
  m_bFisheyePtz[ch] = FALSE;
  clientkit::IMVSettings& kept = m_imvParams[ch];
  // Only pan, tilt and zoom are put back; the kept view type and camera position stay as they are.
  for (int v = 0; v < 4; ++v) {
    kept.pan[v] = start.pan[v];
    kept.tilt[v] = start.tilt[v];
    kept.zoom[v] = start.zoom[v];
  }
  for (int v = 1; v <= 4; ++v) m_pImv[ch]->SetPosition(start.pan[v - 1], start.tilt[v - 1], start.zoom[v - 1], 0, v);
}

}  // namespace replon
