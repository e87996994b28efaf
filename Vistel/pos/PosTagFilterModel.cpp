#include "Vistel/pos/PosTagFilterModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Vistel/model/ModelText.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/platform/Clock.h"
#include "clientkit/platform/UiServices.h"

namespace ck = clientkit;

namespace vistel {

namespace {

constexpr size_t kEscapeLength = 4;
constexpr size_t kImportBlock = 2000;
const std::string kSeparator = std::string(26, '-') + "\r";

const char* kAppTitle = "Vistel";

bool IsEscapedByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string EscapeOf(unsigned char c) {
  char e[8];
  snprintf(e, sizeof e, "<%02x>", c);
  return e;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Every occurrence, left to right and without overlaps, in one pass.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  std::string out;
  size_t done = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
  }
  if (done == 0) return;
  out.append(text, done, std::string::npos);
  text.swap(out);
}

std::string Rendered(const std::string& replaced) {
  if (replaced == kRuleStart || replaced == kRuleEnd) return kSeparator;
  if (replaced == kRuleNewLine) return "\r";
  return replaced;
}

DWORD ColourOf(const std::string& replaced) {
  if (replaced == kRuleNewLine) return kRuleRed;
  if (replaced.empty()) return kRuleMagenta;
  return kRuleBlue;
}

}  // namespace

CPosTagFilterModel::CPosTagFilterModel(IVideoTagger* rules, CRemoteServer* server, const SPosTagFilterWaits& waits)
    : m_pRules(rules), m_pServer(server), m_waits(waits) {}

std::string CPosTagFilterModel::EscapeBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += IsEscapedByte(c) ? EscapeOf(c) : std::string(1, static_cast<char>(c));
  return out;
}

void CPosTagFilterModel::EscapeInto(const std::string& bytes) {
  m_dataText.reserve(bytes.size());
  m_escapeAt.reserve(bytes.size());
  int recordOf[256];
  std::fill(std::begin(recordOf), std::end(recordOf), -1);
  for (unsigned char c : bytes) {
    if (!IsEscapedByte(c)) {
      m_dataText += static_cast<char>(c);
      m_escapeAt.push_back(-1);
      continue;
    }
    if (recordOf[c] < 0) {
      m_escapes.push_back(EscapeRecord{std::string(1, static_cast<char>(c)), EscapeOf(c), {}});
      recordOf[c] = static_cast<int>(m_escapes.size()) - 1;
    }
    m_dataText += m_escapes[static_cast<size_t>(recordOf[c])].escape;
    m_escapeAt.push_back(recordOf[c]);
    m_escapeAt.insert(m_escapeAt.end(), kEscapeLength - 1, -1);
  }
}

void CPosTagFilterModel::SyncPositions() {
  for (EscapeRecord& r : m_escapes) r.positions.clear();
  for (size_t i = 0; i < m_escapeAt.size(); ++i) {
    if (m_escapeAt[i] >= 0) m_escapes[static_cast<size_t>(m_escapeAt[i])].positions.push_back(static_cast<int>(i));
  }
}

std::string CPosTagFilterModel::TrimToTransactions(const std::string& text, const std::string& start,
                                                   const std::string& end) {
  if (start.empty() || end.empty()) return text;
  size_t s = text.find(start);
  if (s == std::string::npos) return text;
  std::string out;
  for (;;) {
    const size_t e = text.find(end, s + start.size());
    if (e == std::string::npos) return out.append(text, s, std::string::npos);
    const size_t behindEnd = e + end.size();
    const size_t next = text.find(start, e);
    if (next == std::string::npos) return out.append(text, s, behindEnd - s);
    // A start inside the end text leaves nothing between them to drop.
    const size_t keep = std::min(next, behindEnd);
    out.append(text, s, keep - s);
    s = next > behindEnd ? next : keep;
  }
}

bool CPosTagFilterModel::IsAllowedName(const std::string& name) {
  for (unsigned char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '(' ||
                    c == ')' || c == '-' || c == '<' || c == '>' || c == '_';
    if (!ok) return false;
  }
  return true;
}

const char* CPosTagFilterModel::AllowedNameMessage() {
  return "Please enter character in the following range 'a' to 'z', 'A' to 'Z', '0' to '9', '<', '>', '(', ')', "
         "'-', and '_'. ";
}

void CPosTagFilterModel::SetSample(const std::string& bytes) {
  m_sample = bytes.substr(0, bytes.find('\0'));
  m_displayText.clear();
}

void CPosTagFilterModel::Open() {
  // The text last stored with the rule set is the sample.
  SetSample(m_pRules ? std::string(m_pRules->GetFilterData()) : std::string());
  Rebuild();
}

std::string CPosTagFilterModel::MarkerOriginal(const char* marker) const {
  std::string found;
  const int n = m_pRules ? m_pRules->GetFilterRuleCount() : 0;
  for (int i = 0; i < n; ++i) {
    QvString *o = nullptr, *r = nullptr;
    m_pRules->GetFilterAtIndex(i, &o, &r);
    if (o && r && *r == marker) found = *o;
  }
  return found;
}

void CPosTagFilterModel::BreakNewLines(const std::string& original) {
  const std::string escaped = EscapeBytes(original);
  if (escaped.empty()) return;
  std::string text;
  std::vector<int> at;
  size_t done = 0;
  for (size_t hit = m_dataText.find(escaped); hit != std::string::npos;
       hit = m_dataText.find(escaped, hit + escaped.size())) {
    const size_t behind = hit + escaped.size();
    if (SelectedData(static_cast<int>(hit), static_cast<int>(behind)) != original) continue;
    text.append(m_dataText, done, behind - done);
    at.insert(at.end(), m_escapeAt.begin() + static_cast<long>(done), m_escapeAt.begin() + static_cast<long>(behind));
    text += '\r';
    at.push_back(-1);
    done = behind;
  }
  if (done == 0) return;
  text.append(m_dataText, done, std::string::npos);
  at.insert(at.end(), m_escapeAt.begin() + static_cast<long>(done), m_escapeAt.end());
  m_dataText.swap(text);
  m_escapeAt.swap(at);
}

void CPosTagFilterModel::Colour(const std::string& original, DWORD color, std::vector<char>& coloured) {
  const std::string escaped = EscapeBytes(original);
  if (escaped.empty()) return;
  for (size_t at = m_dataText.find(escaped); at != std::string::npos; at = m_dataText.find(escaped, at + 1)) {
    // Only a hit that no earlier rule coloured, as a whole, is coloured.
    bool free = true;
    for (size_t i = at; i < at + escaped.size(); ++i) free = free && !coloured[i];
    if (!free) continue;
    const int from = static_cast<int>(at), to = static_cast<int>(at + escaped.size());
    if (SelectedData(from, to) != original) continue;
    for (size_t i = at; i < at + escaped.size(); ++i) coloured[i] = 1;
    m_runs.push_back(SPaneRun{from, to - from, color});
  }
}

void CPosTagFilterModel::Rebuild() {
  m_escapes.clear();
  m_escapeAt.clear();
  m_runs.clear();
  m_dataText.clear();
  EscapeInto(m_sample);
  m_resultText = TrimToTransactions(m_sample, MarkerOriginal(kRuleStart), MarkerOriginal(kRuleEnd));
  const int n = m_pRules ? m_pRules->GetFilterRuleCount() : 0;
  std::vector<std::pair<std::string, std::string>> rules;
  for (int i = 0; i < n; ++i) {
    QvString *o = nullptr, *r = nullptr;
    m_pRules->GetFilterAtIndex(i, &o, &r);
    if (o && r) rules.emplace_back(*o, *r);
  }
  for (const auto& rule : rules) {
    ReplaceAll(m_resultText, rule.first, Rendered(rule.second));
    if (rule.second == kRuleNewLine) BreakNewLines(rule.first);
  }
  std::vector<char> coloured(m_dataText.size(), 0);
  for (const auto& rule : rules) Colour(rule.first, ColourOf(rule.second), coloured);
  SyncPositions();
}

void CPosTagFilterModel::WidenSelection(int& start, int& end) const {
  const int s = start, e = end;
  for (const EscapeRecord& r : m_escapes) {
    const int length = static_cast<int>(r.escape.size());
    for (int p : r.positions) {
      if (p < s && s < p + length) start = p;
      if (p < e && e < p + length) end = p + length;
    }
  }
}

std::string CPosTagFilterModel::SelectedData(int start, int end) const {
  std::string out;
  const std::string newLine = [&] {
    std::string single;
    const int n = m_pRules ? m_pRules->GetFilterRuleCount() : 0;
    for (int i = 0; i < n; ++i) {
      QvString *o = nullptr, *r = nullptr;
      m_pRules->GetFilterAtIndex(i, &o, &r);
      if (o && r && *r == kRuleNewLine && o->size() == 1) single += (*o)[0];
    }
    return single;
  }();
  start = std::max(start, 0);
  end = std::min(end, static_cast<int>(std::min(m_dataText.size(), m_escapeAt.size())));
  for (int i = start; i < end;) {
    const int record = m_escapeAt[static_cast<size_t>(i)];
    if (record >= 0) {
      const EscapeRecord* r = &m_escapes[static_cast<size_t>(record)];
      out += r->byte;
      i += static_cast<int>(r->escape.size());
      // The break the pane put behind a one-byte line rule is not data.
      if (newLine.find(r->byte[0]) != std::string::npos && i < end && m_dataText[static_cast<size_t>(i)] == '\r') ++i;
    } else {
      out += m_dataText[static_cast<size_t>(i++)];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> CPosTagFilterModel::RuleRows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  const int n = m_pRules ? m_pRules->GetFilterRuleCount() : 0;
  for (int i = 0; i < n; ++i) {
    QvString *o = nullptr, *r = nullptr;
    m_pRules->GetFilterAtIndex(i, &o, &r);
    if (o && r) rows.emplace_back(EscapeBytes(*o), EscapeBytes(*r));
  }
  return rows;
}

bool CPosTagFilterModel::AddRule(RuleButton button, const std::string& selected, const std::string& substitution) {
  if (m_pRules == nullptr || selected.empty()) return false;
  const char* marker = nullptr;
  switch (button) {
    case kStart: marker = kRuleStart; break;
    case kEnd: marker = kRuleEnd; break;
    case kOmit: m_pRules->AddFilterRule(selected.c_str(), "", -1); break;
    case kSubstitute: m_pRules->AddFilterRule(selected.c_str(), substitution.substr(0, kNameChars).c_str(), -1); break;
    case kAddNewLine: m_pRules->AddFilterRule(selected.c_str(), kRuleNewLine, -1); break;
    case kHeaderEnd: m_pRules->AddFilterRule(selected.c_str(), kRuleHeaderEnd, -1); break;
    case kCashDrawer: m_pRules->AddFilterRule(selected.c_str(), kRuleCashDrawer, -1); break;
  }
  if (marker && !m_pRules->ModifyFilterRule(selected.c_str(), marker)) {
    m_pRules->AddFilterRule(selected.c_str(), marker, -1);
  }
  Rebuild();
  return true;
}

int CPosTagFilterModel::MoveRule(int row, bool up) {
  const int n = m_pRules ? m_pRules->GetFilterRuleCount() : 0;
  if (row < 0 || row >= n) {
    ck::Ui().MessageBox(0, ModelString(34047, "Please select the item to move!"), kAppTitle, ck::MB_OK);
    return row;
  }
  if ((up && row == 0) || (!up && row == n - 1)) return row;
  QvString *o = nullptr, *r = nullptr;
  m_pRules->GetFilterAtIndex(row, &o, &r);
  const std::string original = *o, replaced = *r;
  if (up) {
    m_pRules->AddFilterRule(original.c_str(), replaced.c_str(), row - 1);
    m_pRules->DeleteFilterRule(row + 1);
  } else {
    m_pRules->AddFilterRule(original.c_str(), replaced.c_str(), row + 2);
    m_pRules->DeleteFilterRule(row);
  }
  Rebuild();
  return up ? row - 1 : row + 1;
}

void CPosTagFilterModel::DeleteRule(int row) {
  if (m_pRules) m_pRules->DeleteFilterRule(row);
  Rebuild();
}

bool CPosTagFilterModel::ImportSample(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ck::Ui().MessageBox(0, FormatTexts(ModelString(33950, "Failed to open file %s."), {path}), "Error",
                        ck::MB_OK | ck::MB_ICONERROR);
    return false;
  }
  char block[kImportBlock];
  while (in) {
    in.read(block, sizeof block);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    m_sample.append(block, strnlen(block, static_cast<size_t>(got)));
  }
  Rebuild();
  return true;
}

bool CPosTagFilterModel::ExportSample(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(m_sample.data(), static_cast<std::streamsize>(m_sample.size()));
  return static_cast<bool>(out.flush());
}

void CPosTagFilterModel::ClearSample() {
  m_sample.clear();
  m_displayText.clear();
  Rebuild();
}

void CPosTagFilterModel::ConnectPressed() {
  m_bTimer = false;
  if (m_bCapture) {
    Stop();
    return;
  }
  m_bCapture = true;
  CTextSessionClient* session = m_pServer ? m_pServer->m_pTextSession : nullptr;
  const EPOS_Setting* s = m_pRules ? m_pRules->GetSetting() : nullptr;
  if (session && s &&
      session->SendTextConnect(RecorderBoxType(s->SerialBoxType.c_str()).c_str(), s->IP.c_str(), s->Port)) {
    m_dwCaptureStart = ck::GetTickCount();
    m_bTimer = true;
    return;
  }
  ck::Ui().MessageBox(0, ModelString(34045, "Cannot connect to the data source!"), kAppTitle, ck::MB_OK);
  Stop();
}

void CPosTagFilterModel::Stop() {
  const bool was = m_bCapture;
  m_bCapture = false;
  CTextSessionClient* session = m_pServer ? m_pServer->m_pTextSession : nullptr;
  if (was && session) session->SendTextDisconnect();
  Rebuild();
}

void CPosTagFilterModel::Tick() {
  if (!m_bTimer) return;
  if (ck::GetTickCount() - m_dwCaptureStart >= m_waits.connectWaitMs) {
    m_bTimer = false;
    Stop();
    ck::Ui().MessageBox(0, ModelString(34045, "Cannot connect to the data source!"), kAppTitle, ck::MB_OK);
    return;
  }
  CTextSessionClient* session = m_pServer ? m_pServer->m_pTextSession : nullptr;
  const int result = session ? session->GetConnectResult() : 2;
  if (result == 1) {
    m_bTimer = false;
    ck::Ui().MessageBox(
        0, ModelString(34044, "Connect to data source successfully!\nPlease start to send transaction data!"),
        kAppTitle, ck::MB_OK);
  } else if (result == 2) {
    m_bTimer = false;
    Stop();
    ck::Ui().MessageBox(0, ModelString(34045, "Cannot connect to the data source!"), kAppTitle, ck::MB_OK);
  }
}

void CPosTagFilterModel::AddChunk(const char* data, int length) {
  if (data == nullptr || length <= 0) return;
  const std::string chunk(data, strnlen(data, static_cast<size_t>(length)));
  m_sample += chunk;
  m_displayText += EscapeBytes(chunk);
  m_dataText = m_displayText;
  m_escapeAt.assign(m_dataText.size(), -1);
  if (m_sample.size() <= kMaxCapture) return;
  m_sample.resize(kMaxCapture);
  if (m_bCapture) {
    Stop();
    ck::Ui().MessageBox(0, "Data length reaches maximum, the connection is automatically disconnected.", kAppTitle,
                        ck::MB_OK);
  }
}

void CPosTagFilterModel::Close() {
  m_bTimer = false;
  if (m_bCapture) {
    m_bCapture = false;
    CTextSessionClient* session = m_pServer ? m_pServer->m_pTextSession : nullptr;
    if (session) session->SendTextDisconnect();
  }
}

bool CPosTagFilterModel::Accept(std::string& name, int& isNew, const std::vector<std::string>& existing, int codePage) {
  name = Trimmed(name);
  if (name.empty()) {
    ck::Ui().MessageBox(0, ModelString(34046, "Empty filter name is not allowed! Please enter filter name."), "Error",
                        ck::MB_OK | ck::MB_ICONERROR);
    return false;
  }
  const std::string file = name + ".ini";
  std::u16string wide(file.begin(), file.end());
  if (CTagFilterBase::CheckFileName(wide.c_str()) != 0 || EqualsNoCase(name, "Default")) {
    ck::Ui().MessageBox(0, "The specified name is invalid.", "Error", ck::MB_OK | ck::MB_ICONERROR);
    return false;
  }
  if (isNew) {
    for (const std::string& e : existing) {
      if (!EqualsNoCase(e, name)) continue;
      if (ck::Ui().MessageBox(0, ModelString(34034, "Filter with the same name exists. Overwrite?"),
                              ModelString(123, "Error"), ck::MB_YESNO) != ck::IDYES) {
        return false;
      }
      isNew = 0;
      break;
    }
  }
  if (m_pRules) {
    m_pRules->SetFilterData(m_sample.c_str());
    m_pRules->SetCodePage(codePage);
  }
  return true;
}

}  // namespace vistel
