/*
 * Measures the combo box's items each time its list is about to open, and wraps the desktop's
 * folder dialog so that the choice stays in the object and the outcome comes back as a dialog
 * code.
 */
#include "Replon/viewer/SmallControls.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

#include "clientkit/platform/UiServices.h"

namespace replon {

void CAutoWidthComboBox::OnDropDown() {
  const QFontMetrics fm(font());
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
  // Items 40 and 90 pixels wide, a 15-pixel scroll bar and a 7-pixel digit give 90 + 15 + 7 = 112;
  // an empty box gets 7.
  int width = count() > 0 ? widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
  width += fm.horizontalAdvance(QStringLiteral("0"));
  m_nDroppedWidth = width;
  view()->setMinimumWidth(std::max(width, this->width()));
}

int CAutoWidthComboBox::DroppedWidth() const { return std::max(m_nDroppedWidth, width()); }

void CAutoWidthComboBox::showPopup() {
  OnDropDown();
  QComboBox::showPopup();
}

CDropFiles::~CDropFiles() { free(m_pData); }

CBrowseForFolderDlg::CBrowseForFolderDlg(clientkit::HWND owner, UINT flags, const std::string& title,
                                         const std::string& initialFolder)
    : m_owner(owner), m_flags(flags), m_title(title), m_initial(initialFolder) {}

int CBrowseForFolderDlg::Browse() {
  // The desktop dialog starts in the folder it is handed; an empty one
  // leaves it at its own default place.
  std::string folder = m_initial;
  // A cancelled dialog returns before m_folder is written.
  if (!clientkit::Ui().FolderDialog(m_owner, m_title, folder)) return clientkit::IDCANCEL;
  m_folder = folder;
  return clientkit::IDOK;
}

}  // namespace replon
