// Small controls the playback control's dialogs share: a combo box whose
// drop-down list widens to its longest item, the list of files a DVD
// backup collects, and the folder picker (the desktop's folder dialog of
// clientkit's UiServices).
//
// GUI thread only.
#pragma once

#include <QComboBox>

#include <cstddef>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"

namespace replon {

class CAutoWidthComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CAutoWidthComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

  // Widest item plus a scroll bar and one digit; the list is never
  // narrower than the box.
  void OnDropDown();
  // The list's width as last set (the box's width before any drop-down).
  int DroppedWidth() const;
  void showPopup() override;

 private:
  int m_nDroppedWidth = 0;
};

class CDropFiles {
 public:
  CDropFiles() = default;
  ~CDropFiles();
  CDropFiles(const CDropFiles&) = delete;
  CDropFiles& operator=(const CDropFiles&) = delete;

  void AddFile(const std::string& path) { m_files.push_back(path); }
  const std::vector<std::string>& Files() const { return m_files; }
  size_t DataSize() const { return m_nSize; }

 private:
  std::vector<std::string> m_files;
  void* m_pData = nullptr;  // a drop block; nothing fills it yet
  size_t m_nSize = 0;
};

class CBrowseForFolderDlg {
 public:
  CBrowseForFolderDlg(clientkit::HWND owner, UINT flags, const std::string& title, const std::string& initialFolder);

  // 1 with the chosen folder, 2 when cancelled (the folder stays empty).
  int Browse();
  const std::string& GetFolder() const { return m_folder; }
  UINT Flags() const { return m_flags; }

 private:
  clientkit::HWND m_owner;
  UINT m_flags;
  std::string m_title;
  std::string m_initial;
  std::string m_folder;
};

}  // namespace replon
