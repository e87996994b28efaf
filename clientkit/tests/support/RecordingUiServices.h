// CRecordingUiServices: the desktop services as a test sees them. Every call
// is recorded as one line ("MessageBox|caption|text|style"), answers come
// from queues the test fills (a call with an empty queue gets the headless
// answer: the default button, a cancelled dialog), and ShellOpen records
// its target without starting anything. Progress windows are recorded as
// "ProgressBegin|title|range" (the rest of the request kept for
// LastProgress), "ProgressLine|n|text" with "|compact" when asked,
// "ProgressStep|position" and "ProgressEnd". Installs itself for its lifetime.
// Thread-safe.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "clientkit/platform/UiServices.h"

namespace clienttest {

class CRecordingUiServices : public clientkit::UiServices {
 public:
  CRecordingUiServices() { clientkit::SetUiServices(this); }
  ~CRecordingUiServices() override { clientkit::SetUiServices(nullptr); }

  // Queued answers, taken in order.
  void AnswerMessageBox(int answer);
  void AnswerFileDialog(const std::string& path);  // "" cancels
  void AnswerFolderDialog(const std::string& folder);
  // A colour (0x00BBGGRR) for the next colour dialog; -1 cancels it.
  void AnswerColorDialog(long colour);
  void CancelProgressAt(int position);
  // The next progress window fails to start.
  void FailProgressBegin();
  // What the last ProgressBegin asked for.
  clientkit::ProgressSpec LastProgress();

  std::vector<std::string> Calls();
  std::vector<std::string> Opened();

  int MessageBox(clientkit::HWND owner, const std::string& text, const std::string& caption, UINT style) override;
  bool OpenFileDialog(clientkit::HWND owner, clientkit::FileDialogSpec& spec, std::string& path) override;
  bool SaveFileDialog(clientkit::HWND owner, clientkit::FileDialogSpec& spec, std::string& path) override;
  bool FolderDialog(clientkit::HWND owner, const std::string& title, std::string& folder) override;
  // Recorded as "ColorDialog|<colour it opened with, decimal>".
  bool ColorDialog(clientkit::HWND owner, uint32_t& colour) override;
  bool ProgressBegin(clientkit::HWND owner, const clientkit::ProgressSpec& spec) override;
  void ProgressLine(int line, const std::string& text, bool compactPath) override;
  bool ProgressStep(int position) override;
  void ProgressEnd() override;
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string& text) override;
  bool SetClipboardImage(const clientkit::UiImage& image) override;
  bool PrintImage(clientkit::HWND owner, const clientkit::UiImage& image, const std::string& title) override;
  bool ShellOpen(const std::string& target) override;

 private:
  void Record(const std::string& line);
  bool FileAnswer(std::deque<std::string>& q, std::string& out);

  std::mutex m_mu;
  std::vector<std::string> m_calls;
  std::vector<std::string> m_opened;
  std::deque<int> m_boxAnswers;
  std::deque<std::string> m_fileAnswers;
  std::deque<std::string> m_folderAnswers;
  std::deque<long> m_colorAnswers;
  int m_cancelAt = -1;
  bool m_failProgress = false;
  clientkit::ProgressSpec m_lastProgress;
  std::string m_clipboard;
};

}  // namespace clienttest
