#include "support/RecordingUiServices.h"

namespace clienttest {

using clientkit::FileDialogSpec;
using clientkit::HWND;

void CRecordingUiServices::Record(const std::string& line) {
  std::lock_guard<std::mutex> g(m_mu);
  m_calls.push_back(line);
}

void CRecordingUiServices::AnswerMessageBox(int answer) {
  std::lock_guard<std::mutex> g(m_mu);
  m_boxAnswers.push_back(answer);
}

void CRecordingUiServices::AnswerFileDialog(const std::string& path) {
  std::lock_guard<std::mutex> g(m_mu);
  m_fileAnswers.push_back(path);
}

void CRecordingUiServices::AnswerFolderDialog(const std::string& folder) {
  std::lock_guard<std::mutex> g(m_mu);
  m_folderAnswers.push_back(folder);
}

void CRecordingUiServices::AnswerColorDialog(long colour) {
  std::lock_guard<std::mutex> g(m_mu);
  m_colorAnswers.push_back(colour);
}

void CRecordingUiServices::CancelProgressAt(int position) {
  std::lock_guard<std::mutex> g(m_mu);
  m_cancelAt = position;
}

std::vector<std::string> CRecordingUiServices::Calls() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_calls;
}

std::vector<std::string> CRecordingUiServices::Opened() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_opened;
}

int CRecordingUiServices::MessageBox(HWND, const std::string& text, const std::string& caption, UINT style) {
  Record("MessageBox|" + caption + "|" + text + "|" + std::to_string(style));
  std::lock_guard<std::mutex> g(m_mu);
  if (m_boxAnswers.empty()) return clientkit::DefaultMessageBoxAnswer(style);
  const int answer = m_boxAnswers.front();
  m_boxAnswers.pop_front();
  return answer;
}

bool CRecordingUiServices::FileAnswer(std::deque<std::string>& q, std::string& out) {
  std::lock_guard<std::mutex> g(m_mu);
  if (q.empty()) return false;
  const std::string answer = q.front();
  q.pop_front();
  if (answer.empty()) return false;
  out = answer;
  return true;
}

bool CRecordingUiServices::OpenFileDialog(HWND, FileDialogSpec& spec, std::string& path) {
  Record("OpenFileDialog|" + spec.title + "|" + spec.filter);
  return FileAnswer(m_fileAnswers, path);
}

bool CRecordingUiServices::SaveFileDialog(HWND, FileDialogSpec& spec, std::string& path) {
  Record("SaveFileDialog|" + spec.title + "|" + spec.fileName + "|" + spec.filter);
  return FileAnswer(m_fileAnswers, path);
}

bool CRecordingUiServices::FolderDialog(HWND, const std::string& title, std::string& folder) {
  Record("FolderDialog|" + title);
  return FileAnswer(m_folderAnswers, folder);
}

bool CRecordingUiServices::ColorDialog(HWND, uint32_t& colour) {
  Record("ColorDialog|" + std::to_string(colour));
  std::lock_guard<std::mutex> g(m_mu);
  if (m_colorAnswers.empty()) return false;
  const long answer = m_colorAnswers.front();
  m_colorAnswers.pop_front();
  if (answer < 0) return false;
  colour = static_cast<uint32_t>(answer);
  return true;
}

void CRecordingUiServices::FailProgressBegin() {
  std::lock_guard<std::mutex> g(m_mu);
  m_failProgress = true;
}

clientkit::ProgressSpec CRecordingUiServices::LastProgress() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_lastProgress;
}

bool CRecordingUiServices::ProgressBegin(HWND, const clientkit::ProgressSpec& spec) {
  Record("ProgressBegin|" + spec.title + "|" + std::to_string(spec.range));
  std::lock_guard<std::mutex> g(m_mu);
  m_lastProgress = spec;
  const bool fail = m_failProgress;
  m_failProgress = false;
  return !fail;
}

void CRecordingUiServices::ProgressLine(int line, const std::string& text, bool compactPath) {
  Record("ProgressLine|" + std::to_string(line) + "|" + text + (compactPath ? "|compact" : ""));
}

bool CRecordingUiServices::ProgressStep(int position) {
  Record("ProgressStep|" + std::to_string(position));
  std::lock_guard<std::mutex> g(m_mu);
  return m_cancelAt < 0 || position < m_cancelAt;
}

void CRecordingUiServices::ProgressEnd() { Record("ProgressEnd"); }

bool CRecordingUiServices::SetClipboardText(const std::string& text) {
  Record("SetClipboardText|" + text);
  std::lock_guard<std::mutex> g(m_mu);
  m_clipboard = text;
  return true;
}

bool CRecordingUiServices::GetClipboardText(std::string& text) {
  std::lock_guard<std::mutex> g(m_mu);
  text = m_clipboard;
  return true;
}

bool CRecordingUiServices::SetClipboardImage(const clientkit::UiImage& image) {
  Record("SetClipboardImage|" + std::to_string(image.width) + "x" + std::to_string(image.height));
  return true;
}

bool CRecordingUiServices::PrintImage(HWND, const clientkit::UiImage& image, const std::string& title) {
  Record("PrintImage|" + title + "|" + std::to_string(image.width) + "x" + std::to_string(image.height));
  return true;
}

bool CRecordingUiServices::ShellOpen(const std::string& target) {
  Record("ShellOpen|" + target);
  std::lock_guard<std::mutex> g(m_mu);
  m_opened.push_back(target);
  return true;
}

}  // namespace clienttest
