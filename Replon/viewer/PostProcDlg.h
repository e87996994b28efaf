// CPostProcDlg: the "Post Processing Tool", picture filters of one control
// instance's playback engine, sent live as the user ticks a box, moves a
// slider or picks where they apply. A slider works only while its box is
// ticked.
//
// GUI thread only.
#pragma once

#include <functional>

#include "clientkit/ui/ToolTipDialog.h"

namespace replon {

class CPostProcDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  // Ten values in the engine's order: apply to, visibility on and level,
  // sharpen on and level, brightness on and level, contrast on and level,
  // grey scale. The lead's wiring hands them to the instance's
  // CH264Player::SetPostProcess.
  using EngineSink = std::function<void(int instance, const int* values, int count)>;
  static constexpr int kValueCount = 10;

  explicit CPostProcDlg(QWidget* parent = nullptr);

  void SetInstance(int index) { m_nInstance = index; }
  void SetEngineSink(EngineSink sink) { m_sink = std::move(sink); }

  virtual void RestoreDefaults();

  BOOL m_bSharpen = 0;
  BOOL m_bVisibility = 0;
  int m_nSharpen = 0;
  int m_nVisibility = 0;
  int m_nContrast = 0;
  int m_nBrightness = 0;
  BOOL m_bContrast = 0;
  BOOL m_bBrightness = 0;
  BOOL m_bGreyScale = 0;
  int m_nApplyTo = 0;
  int m_nInstance = 0;

 protected:
  BOOL OnInitDialog() override;

 private:
  void ReadControls();
  void ShowValues();
  void ApplyToEngine();
  void OnBox(int boxId, int sliderId);

  EngineSink m_sink;
};

}  // namespace replon
