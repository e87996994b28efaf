// CPosTagFilterModel: what the tag filter editor window shows and does,
// without a toolkit. It edits the rule set of a tagger on a sample of the
// device's own bytes: the data pane shows the sample with control bytes
// escaped ("<0d>"), coloured where a rule matches; the result pane shows
// the sample after the rules. Pane texts hold one character per byte
// (bytes from 0x80 on stand for themselves), so pane positions and byte
// counts agree. A line break the panes add is "\r".
//
// The live sample comes through the recorder's text session (TEXTCONNECT);
// its chunks arrive on the session's thread and must be handed to
// AddChunk on the window's thread. Messages go through clientkit::Ui().
//
// Threads: the window's thread only.
#pragma once

#include <string>
#include <vector>

#include "Vistel/pos/VideoTagger.h"
#include "base/Types.h"

namespace vistel {

class CRemoteServer;

// The marker texts of rules, as the editor writes them.
constexpr const char* kRuleStart = "<Transaction Start>";
constexpr const char* kRuleEnd = "<Transaction End>";
constexpr const char* kRuleNewLine = "<New Line>";
constexpr const char* kRuleCashDrawer = "<Cash Drawer Open>";
constexpr const char* kRuleHeaderEnd = "<Header End>";

struct EscapeRecord {
  std::string byte;    // one character
  std::string escape;  // "<0d>"
  std::vector<int> positions;
};

// A coloured, underlined run of the data pane.
struct SPaneRun {
  int start = 0;
  int length = 0;
  DWORD color = 0;  // 0x00BBGGRR
};

constexpr DWORD kRuleRed = 0x0000FF;
constexpr DWORD kRuleBlue = 0xFF0000;
constexpr DWORD kRuleMagenta = 0xFF00FF;

struct SPosTagFilterWaits {
  DWORD connectWaitMs = 10000;  // for the recorder's answer to TEXTCONNECT
};

class CPosTagFilterModel {
 public:
  enum RuleButton { kOmit, kSubstitute, kAddNewLine, kStart, kEnd, kHeaderEnd, kCashDrawer };
  static constexpr size_t kMaxCapture = 10240;
  static constexpr size_t kNameChars = 30;

  // rules: the tagger whose set is edited (not owned); server: the
  // logged-in recorder or null.
  CPosTagFilterModel(IVideoTagger* rules, CRemoteServer* server, const SPosTagFilterWaits& waits = {});

  // ---- Pure helpers ----
  static std::string EscapeBytes(const std::string& bytes);
  // Keeps the transactions between the start and end texts (none: all).
  static std::string TrimToTransactions(const std::string& text, const std::string& start, const std::string& end);
  // The name check of every change: 0 when all characters are allowed.
  static bool IsAllowedName(const std::string& name);
  static const char* AllowedNameMessage();

  // ---- The sample and the panes ----
  void SetSample(const std::string& bytes);
  const std::string& Sample() const { return m_sample; }
  // Takes the sample from the rule set and builds the panes.
  void Open();
  void Rebuild();
  const std::string& DataText() const { return m_dataText; }
  const std::string& ResultText() const { return m_resultText; }
  const std::vector<SPaneRun>& Runs() const { return m_runs; }
  const std::vector<EscapeRecord>& Escapes() const { return m_escapes; }
  // A selection of the data pane widened to whole escapes.
  void WidenSelection(int& start, int& end) const;
  // The bytes a selection of the data pane stands for.
  std::string SelectedData(int start, int end) const;

  // ---- Rules ----
  // The rule list's two columns, escaped.
  std::vector<std::pair<std::string, std::string>> RuleRows() const;
  // A rule from the selected bytes; false when nothing was selected.
  bool AddRule(RuleButton button, const std::string& selected, const std::string& substitution = "");
  // The selected row (-1: none) moved; the row selected afterwards.
  int MoveRule(int row, bool up);
  void DeleteRule(int row);

  // ---- Sample files ----
  // Appends the file's bytes (each block of 2000 up to its first zero
  // byte); false with the message when it cannot be read.
  bool ImportSample(const std::string& path);
  bool ExportSample(const std::string& path) const;
  void ClearSample();

  // ---- Live sample ----
  // "Connect" pressed: starts or stops.
  void ConnectPressed();
  // The answer poll (timer 1).
  void Tick();
  // A chunk from the text session.
  void AddChunk(const char* data, int length);
  bool Capturing() const { return m_bCapture; }
  bool WaitingForAnswer() const { return m_bTimer; }
  // Stops a capture as the window goes.
  void Close();
  const std::string& DisplayText() const { return m_displayText; }

  // ---- OK ----
  // Checks the name (trimmed in place); false after telling the user.
  // A confirmed overwrite of an existing name clears isNew.
  bool Accept(std::string& name, int& isNew, const std::vector<std::string>& existing, int codePage);

 private:
  void EscapeInto(const std::string& bytes);
  void SyncPositions();
  void Stop();
  std::string MarkerOriginal(const char* marker) const;
  void BreakNewLines(const std::string& original);
  void Colour(const std::string& original, DWORD color, std::vector<char>& coloured);

  IVideoTagger* m_pRules;
  CRemoteServer* m_pServer;
  SPosTagFilterWaits m_waits;
  std::string m_sample;
  std::string m_displayText;
  std::string m_dataText;
  std::string m_resultText;
  std::vector<EscapeRecord> m_escapes;
  std::vector<int> m_escapeAt;  // per data pane character: its escape record starting there, or -1
  std::vector<SPaneRun> m_runs;
  bool m_bCapture = false;
  bool m_bTimer = false;
  DWORD m_dwCaptureStart = 0;
};

}  // namespace vistel
