// STAND-IN: the viewer's command words until they are built: each handler
// only records that it was called.
#include "Replon/viewer/ViewerDlg.h"

namespace replon {

void CViewerDlg::OnPlay() { Record("OnPlay"); }
void CViewerDlg::OnStop() { Record("OnStop"); }
void CViewerDlg::OnPause() { Record("OnPause"); }
void CViewerDlg::OnStepForward() { Record("OnStepForward"); }
void CViewerDlg::OnStepBackward() { Record("OnStepBackward"); }
void CViewerDlg::OnPrevious() { Record("OnPrevious"); }
void CViewerDlg::OnNext() { Record("OnNext"); }
void CViewerDlg::OnCueIn() { Record("OnCueIn"); }
void CViewerDlg::OnCueOut() { Record("OnCueOut"); }
void CViewerDlg::OnSpeedDown() { Record("OnSpeedDown"); }
void CViewerDlg::OnSpeedUp() { Record("OnSpeedUp"); }
void CViewerDlg::OnZoomIn() { Record("OnZoomIn"); }
void CViewerDlg::OnZoomOut() { Record("OnZoomOut"); }
void CViewerDlg::OnView1x1() { Record("OnView1x1"); }
void CViewerDlg::OnView2x2() { Record("OnView2x2"); }
void CViewerDlg::OnView3x3() { Record("OnView3x3"); }
void CViewerDlg::OnView4x4() { Record("OnView4x4"); }
void CViewerDlg::OnFullScreen() { Record("OnFullScreen"); }
void CViewerDlg::OnViewActual() { Record("OnViewActual"); }
void CViewerDlg::OnOpenRecord() { Record("OnOpenRecord"); }
void CViewerDlg::OnMute() { Record("OnMute"); }
void CViewerDlg::OnSetting() { Record("OnSetting"); }
void CViewerDlg::OnBrowseMode() { Record("OnBrowseMode"); }
void CViewerDlg::OnSearchMode() { Record("OnSearchMode"); }
void CViewerDlg::OnSaveAvi() { Record("OnSaveAvi"); }
void CViewerDlg::OnSaveImage() { Record("OnSaveImage"); }
void CViewerDlg::OnPrint() { Record("OnPrint"); }
void CViewerDlg::OnBackup() { Record("OnBackup"); }
void CViewerDlg::OnShowPostProcess() { Record("OnShowPostProcess"); }

}  // namespace replon
