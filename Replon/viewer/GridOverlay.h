// CGridOverlay: what the playback grid draws over every frame the engine
// presents into it: the search view's frame, rectangle, region and rubber
// band, the "NotAvailable" and "NotRecord" badges, the dividers and the
// selected pane's frame, and per open pane the OSD lines, the POS text, the
// digital-zoom indicator and the fisheye drag line.
//
// Threads: Draw and TexturesLost run on the engine's render thread inside
// a frame; the painters are theirs alone. SetStatePictures before the
// engine draws.
#pragma once

#include "Replon/render/RegionOverlay.h"
#include "Replon/viewer/GridModel.h"

namespace replon {

class CGridOverlay {
 public:
  static constexpr const char* kNotRecord = "NotRecord";
  static constexpr const char* kNotAvailable = "NotAvailable";

  CGridOverlay() = default;
  CGridOverlay(const CGridOverlay&) = delete;
  CGridOverlay& operator=(const CGridOverlay&) = delete;

  // The two badge pictures' files (the skin's 151 and 160 when not given).
  void SetStatePictures(const std::string& notRecord, const std::string& notAvailable);
  void LoadSkinStatePictures();
  // The device's textures went: all of the main painter's go, the badges
  // come back.
  void TexturesLost();
  // One overlay pass; reset: the device was reset (surfaces made again).
  void Draw(clientkit::CSoftDevice* device, BOOL reset, CQvGridModel& grid);

  CD3DOverlay& Main() { return m_main; }

 private:
  void AddStatePictures();
  void DrawSearch(clientkit::CSoftDevice* device, CQvGridModel& grid);
  void DrawNotice(clientkit::CSoftDevice* device, CQvGridModel& grid, int n);
  void DrawPane(clientkit::CSoftDevice* device, CQvGridModel& grid, CH264Player& engine, int pane, int channel, int n);
  void DrawPos(clientkit::CSoftDevice* device, IGridOwner& owner, const GridOsdSwitches& sw, const RECT& area,
               POINT& pen, const GridCameraStats& stats);
  void DrawZoom(clientkit::CSoftDevice* device, CH264Player& engine, int channel, const RECT& area);
  void DrawFisheyeDrag(clientkit::CSoftDevice* device, CQvGridModel& grid, CH264Player& engine, int channel, int n);

  CD3DOverlay m_main;
  clientkit::CD3DOverlay m_autoSize[3];
  clientkit::CD3DOverlay m_pos;
  std::string m_notRecord, m_notAvailable;
};

// The draw and texture callbacks the renderer calls: context is a
// CGridRoute, which says which grid draws and which one's textures go.
class CGridRoute {
 public:
  struct Target {
    CQvGridModel* grid = nullptr;
    CGridOverlay* overlay = nullptr;
  };
  void Set(Target draw, Target textures);
  static void DrawCallback(clientkit::CSoftDevice* device, BOOL firstFrame, void* context);
  static void TextureCallback(void* context);

 private:
  std::mutex m_lock;
  Target m_draw, m_textures;
};

}  // namespace replon
