// The desktop services the client code asks for: message boxes, file and
// folder dialogs, progress, clipboard, printing and opening documents with
// the desktop's program. Client code calls them through Ui(), so tests put
// a recording fake in place and windows get a Qt implementation, while the
// engines stay free of any toolkit.
//
// The default services (CHeadlessUiServices) have no windows: a message box
// is written to standard error and answered with its default button, dialogs
// are cancelled, the clipboard lives in the process, printing fails, and
// ShellOpen starts the opener program of the platform settings.
//
// Threads: Ui() and SetUiServices from any thread (SetUiServices before the
// threads that ask start); what a call may do off the window's thread is
// the implementation's (QtUiServices.h); the headless services are
// thread-safe (m_mu).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "clientkit/platform/WinTypes.h"

namespace clientkit {

// Message box styles and answers (the Windows numbers).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
// Ours, not a Windows style: the box shows and the call returns its default
// answer at once; the window under it keeps its input (a notice that the
// window itself also shows, such as a lost recorder).
constexpr UINT MB_MODELESS = 0x01000000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The answer a message box of this style gives when nobody is there: its
// default button.
int DefaultMessageBoxAnswer(UINT style);

struct FileDialogSpec {
  std::string title;
  std::string folder;      // where the dialog starts
  std::string fileName;    // proposed name
  std::string filter;      // "JPEG (*.jpg)|*.jpg|BMP (*.bmp)|*.bmp"
  std::string defaultExt;  // without the dot
  int filterIndex = 0;     // chosen type, 0-based; the answer sets it
};

// A picture to print or copy: 32-bit pixels 0xAARRGGBB, rows top down.
// A progress window as the caller wants it.
struct ProgressSpec {
  std::string title;
  std::string cancelText;  // shown once the user cancelled
  int animationId = 0;     // the caller's animation; windows may ignore it
  int range = 0;           // positions run 0..range
  bool centre = false;     // centred on the owner
  bool autoTime = true;    // the window estimates the time left
  bool minimizable = true;
  bool progressBar = true;
};

struct UiImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) = 0;
  // true with the chosen path; false when cancelled.
  virtual bool OpenFileDialog(HWND owner, FileDialogSpec& spec, std::string& path) = 0;
  virtual bool SaveFileDialog(HWND owner, FileDialogSpec& spec, std::string& path) = 0;
  virtual bool FolderDialog(HWND owner, const std::string& title, std::string& folder) = 0;
  // A colour picker opened on colour (a COLORREF, 0x00BBGGRR); true with
  // the chosen colour in it, false (colour untouched) when cancelled.
  virtual bool ColorDialog(HWND owner, uint32_t& colour) = 0;

  // A progress window: Begin shows it (false when none can be shown: then
  // the caller neither steps nor ends it), Line sets text line 1-3 (paths
  // shortened in the middle when compactPath), Step moves it (false when
  // the user cancelled), End closes it. Owner 0: no owner.
  virtual bool ProgressBegin(HWND owner, const ProgressSpec& spec) = 0;
  virtual void ProgressLine(int line, const std::string& text, bool compactPath) = 0;
  virtual bool ProgressStep(int position) = 0;
  virtual void ProgressEnd() = 0;

  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual bool GetClipboardText(std::string& text) = 0;
  virtual bool SetClipboardImage(const UiImage& image) = 0;

  // Prints the picture on one page; false when cancelled or failed.
  virtual bool PrintImage(HWND owner, const UiImage& image, const std::string& title) = 0;

  // Opens a file, folder or address with the desktop's program. The target
  // is passed as one argument, never through a shell.
  virtual bool ShellOpen(const std::string& target) = 0;
};

// The services in force (the headless ones unless replaced).
UiServices& Ui();
// Replaces them (not owned; must outlive its use); null restores the
// headless services.
void SetUiServices(UiServices* services);

// Runs program with target as its one argument (execvp, no shell), without
// waiting for it to end; true when the program started.
bool RunOpener(const std::string& program, const std::string& target);

class CHeadlessUiServices : public UiServices {
 public:
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) override;
  bool OpenFileDialog(HWND, FileDialogSpec&, std::string&) override { return false; }
  bool SaveFileDialog(HWND, FileDialogSpec&, std::string&) override { return false; }
  bool FolderDialog(HWND, const std::string&, std::string&) override { return false; }
  bool ColorDialog(HWND, uint32_t&) override { return false; }
  bool ProgressBegin(HWND, const ProgressSpec&) override { return true; }
  void ProgressLine(int, const std::string&, bool) override {}
  bool ProgressStep(int) override { return true; }
  void ProgressEnd() override {}
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string& text) override;
  bool SetClipboardImage(const UiImage&) override { return false; }
  bool PrintImage(HWND, const UiImage&, const std::string&) override { return false; }
  bool ShellOpen(const std::string& target) override;

 private:
  std::mutex m_mu;
  std::string m_clipboard;
};

}  // namespace clientkit
