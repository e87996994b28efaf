// The desktop services of replon-host: the Qt ones, with the toolkit's own
// file and folder dialogs, modal, so a user (or the channel, which is read
// while a dialog is modal) picks the files "open file", a snapshot or an
// export asks for.
#pragma once

#include <string>

#include "clientkit/ui/QtUiServices.h"

namespace replon {

class CHostUiServices : public clientkit::CQtUiServices {
 public:
  bool OpenFileDialog(clientkit::HWND owner, clientkit::FileDialogSpec& spec, std::string& path) override;
  bool SaveFileDialog(clientkit::HWND owner, clientkit::FileDialogSpec& spec, std::string& path) override;
  bool FolderDialog(clientkit::HWND owner, const std::string& title, std::string& folder) override;
};

// "Name (*.a)|*.a|Other (*.b)|*.b" as the toolkit's "Name (*.a);;Other (*.b)".
std::string QtFileFilter(const std::string& filter);

}  // namespace replon
