// The transaction filters: cutting chunks of POS text into transactions
// and cleaning each with the rules; the rule texts' encoding.
#include "base/PosTextFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t npos = std::string::npos;
// The no-data marker: its text, then a line feed.
constexpr size_t kNoDataTextLen = 24;
constexpr size_t kNoDataLen = 25;
constexpr size_t kMinWindow = 25;

size_t CountPairs(const QvString& text, size_t upTo) {
  size_t n = 0;
  for (size_t at = text.find("\r\n"); at != npos && at <= upTo; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

// Left to right; the search goes on after each replacement.
void ReplaceAll(QvString& text, const QvString& from, const QvString& to) {
  for (size_t at = text.find(from); at != npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

}  // namespace

void FilteredData::Reset() {
  nHeaderLineNum = 0;
  nTotalLineNum = 0;
  nDataLength = 0;
  data.clear();
  bIsEventNotify = FALSE;
  bIsCompleteTransaction = TRUE;
  logTime = CDateTime(0, 0, 0, 0, 0, 0);
}

CPosTextFilter::CPosTextFilter(const PosFilterStyle& style)
    : m_MaxWaitTime(style.maxWaitTime), m_dwCodePage(0), m_style(style), m_bNeedToUpdateLogTime(TRUE) {}

CPosTextFilter::~CPosTextFilter() = default;

QvString CPosTextFilter::EncodeRuleString(const char* text) {
  QvString out;
  if (text == nullptr) return out;
  char digits[4];
  for (const char* p = text; *p; ++p) {
    snprintf(digits, sizeof(digits), "%03u", static_cast<unsigned>(static_cast<BYTE>(*p)));
    out += digits;
  }
  return out;
}

QvString CPosTextFilter::DecodeRuleString(const char* text) {
  QvString out;
  if (text == nullptr) return out;
  const size_t n = strlen(text);
  for (size_t i = 0; i + 3 <= n; i += 3) {
    // The digits are not checked: each character counts as its distance from '0'.
    const int v = 100 * (text[i] - '0') + 10 * (text[i + 1] - '0') + (text[i + 2] - '0');
    out.push_back(static_cast<char>(static_cast<BYTE>(v & 0xFF)));
  }
  return out;
}

bool CPosTextFilter::SplitRuleVersion(const char* text, unsigned v[3]) {
  QvStrings parts;
  QvString(text ? text : "").Token(parts, ".");
  if (parts.size() < 3) return false;
  for (int i = 0; i < 3; ++i) v[i] = static_cast<unsigned>(strtoul(parts[static_cast<size_t>(i)].c_str(), nullptr, 10));
  return true;
}

BOOL CPosTextFilter::ReadRules(int count, const std::function<std::string(const std::string& key)>& get) {
  if (count < 0 || count > kMaxRuleCount) return FALSE;
  char key[32];
  for (int n = 0; n < count; ++n) {
    TagFilter rule;
    snprintf(key, sizeof(key), "Original%04d", n);
    rule.Original = DecodeRuleString(get(key).c_str());
    snprintf(key, sizeof(key), "Replaced%04d", n);
    rule.Replaced = DecodeRuleString(get(key).c_str());
    if (rule.Replaced == POS_TAG_START) m_TransactionStart = rule.Original;
    if (rule.Replaced == POS_TAG_END) m_TransactionEnd = rule.Original;
    if (rule.Replaced == POS_TAG_CASH_DRAWER) m_OpenCashRegister.push_back(rule.Original);
    m_aFilterTable.push_back(rule);
  }
  return TRUE;
}

void CPosTextFilter::WriteRules(
    const std::function<void(const std::string& key, const std::string& value)>& put) const {
  char key[32];
  for (size_t n = 0; n < m_aFilterTable.size(); ++n) {
    snprintf(key, sizeof(key), "Original%04d", static_cast<int>(n));
    put(key, EncodeRuleString(m_aFilterTable[n].Original.c_str()));
    snprintf(key, sizeof(key), "Replaced%04d", static_cast<int>(n));
    put(key, EncodeRuleString(m_aFilterTable[n].Replaced.c_str()));
  }
}

int CPosTextFilter::DropZeroBytes(BYTE* data, int length) {
  int kept = 0;
  for (int i = 0; i < length; ++i) {
    if (data[i] != 0) data[kept++] = data[i];
  }
  data[kept] = 0;
  return kept;
}

std::string CPosTextFilter::WithoutNoDataMarker(const char* text, int length) const {
  std::string copy(text, static_cast<size_t>(length));
  const size_t at = copy.find(m_style.noDataMarker, 0, kNoDataLen);
  if (at != npos) copy.erase(at, kNoDataLen);
  return copy;
}

void CPosTextFilter::ReplaceNoDataReceivedWithTag(QvString& text, const char* tag) const {
  const size_t at = text.find(m_style.noDataMarker, 0, kNoDataTextLen);
  if (at != npos) text.replace(at, kNoDataTextLen, tag ? tag : "");
}

FilteredData* CPosTextFilter::MakeNotifyData(const char* name, const QvString& body) {
  FilteredData* d = new FilteredData;
  d->bIsEventNotify = TRUE;
  d->data = name;
  d->data += body;
  return d;
}

void CPosTextFilter::ClearRedundentData(QvString& text) {
  QvString start, end;
  bool startMet = false, endMet = false;
  for (const TagFilter& rule : m_aFilterTable) {
    if (startMet && endMet) break;
    if (rule.Replaced == POS_TAG_START) {
      start = rule.Original;
      startMet = true;
    } else if (rule.Replaced == POS_TAG_END) {
      end = rule.Original;
      endMet = true;
    }
  }
  if (start.empty() || end.empty()) return;
  const size_t at = text.find(start);
  if (at != npos && at > 0) text.erase(0, at);
}

BOOL CPosTextFilter::RunFilter(QvString& text, FilteredData& record, BOOL&) {
  for (const TagFilter& rule : m_aFilterTable) {
    if (rule.Original.empty()) continue;
    QvString with = rule.Replaced;
    if (rule.Replaced == POS_TAG_NEW_LINE) {
      with = "\r\n";
    } else if (rule.Replaced == POS_TAG_START || rule.Replaced == POS_TAG_END || rule.Replaced == POS_TAG_CASH_DRAWER) {
      with.clear();
    } else if (rule.Replaced == POS_TAG_HEADER_END) {
      with.clear();
      const size_t at = text.find(rule.Original);
      if (at != npos) record.nHeaderLineNum += static_cast<int>(CountPairs(text, at));
    }
    ReplaceAll(text, rule.Original, with);
  }
  return TRUE;
}

BOOL CPosTextFilter::GetTransactionData(QvString& text, FilteredData& record, BOOL& flag) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.empty()) return FALSE;
  ClearRedundentData(text);
  RunFilter(text, record, flag);
  record.data = text;
  record.nTotalLineNum += static_cast<int>(CountPairs(text, npos)) + 1;
  return TRUE;
}

size_t CPosTextFilter::WindowWidth() const {
  return std::max({kMinWindow, m_TransactionStart.size(), m_TransactionEnd.size()});
}

void CPosTextFilter::StampLogTime() {
  if (!m_bNeedToUpdateLogTime) return;
  m_FilteredData.logTime = CDateTime::GetPresentTime();
  m_bNeedToUpdateLogTime = FALSE;
}

bool CPosTextFilter::StepBoth(Pending& p, size_t& window, bool display, const Emit& emit) {
  const QvString& start = m_TransactionStart;
  const QvString& end = m_TransactionEnd;
  // Where the started transaction's own text begins.
  auto body = [&] { return p.startKept ? p.startIndex : p.startIndex + start.size(); };
  // A pause does not end a transaction here: its marker just goes.
  const size_t noData =
      p.text.find(m_style.noDataMarker, p.startFound ? std::max(window, body()) : window, kNoDataTextLen);
  if (noData != npos) p.text.erase(noData, kNoDataTextLen);
  bool foundNow = false;
  if (!p.startFound || p.startKept) {
    const size_t at = p.text.find(start, window);
    if (at != npos) {
      p.startFound = true;
      p.startKept = false;
      p.startIndex = at;
      foundNow = true;
    } else if (!p.startFound) {
      return false;
    }
  }
  if (!display && (foundNow || !p.startKept)) StampLogTime();
  // After a transaction is cut: where the next one begins.
  auto restart = [&] {
    const bool keep = !display && m_style.streamKeepsStart;
    p.startFound = keep;
    p.startKept = keep;
    p.startIndex = 0;
    window = 0;
  };
  const size_t at = p.text.find(end, std::max(window, body()));
  if (at == npos) {
    if (p.text.size() - p.startIndex >= kStartedLimit) {
      // An end that never comes must not hold the text for ever.
      QvString t = display ? p.text.substr(p.startIndex) : p.text;
      p.text.clear();
      restart();
      emit(t, true);
      return true;
    }
    if (display && (foundNow || !m_style.partialOnStartOnly)) {
      p.text.erase(0, p.startIndex);
      window -= std::min(window, p.startIndex);
      p.startIndex = 0;
      QvString t = p.text;
      emit(t, false);
    }
    return false;
  }
  const size_t stop = at + end.size();
  QvString t = display ? p.text.substr(p.startIndex, stop - p.startIndex) : p.text.substr(0, stop);
  p.text.erase(0, stop);
  restart();
  if (display && p.text.find(start) == npos) p.text.clear();
  emit(t, true);
  return true;
}

bool CPosTextFilter::StepOne(Pending& p, size_t& window, bool display, const Emit& emit) {
  if (!display) StampLogTime();
  const QvString& start = m_TransactionStart;
  const QvString& end = m_TransactionEnd;
  const size_t noData = p.text.find(m_style.noDataMarker, window, kNoDataLen);
  size_t begin = 0, delim = npos, delimLen = 0;
  if (!end.empty()) {
    const size_t at = p.text.find(end, window);
    // Whichever comes first: the marker text never ends up in a record.
    if (at != npos && (noData == npos || at < noData)) {
      delim = at;
      delimLen = end.size();
    } else if (noData != npos) {
      delim = noData;
      delimLen = kNoDataLen;
    }
  } else if (!start.empty()) {
    if (!p.startFound) {
      const size_t at = p.text.find(start, window);
      if (at != npos && (noData == npos || at < noData)) {
        // What lies before a start string belongs to no transaction.
        p.text.erase(0, at);
        window -= std::min(window, at);
        p.startFound = true;
        return StepOne(p, window, display, emit);
      }
    }
    const size_t next = p.startFound ? p.text.find(start, std::max(window, start.size())) : npos;
    if (next != npos && (noData == npos || next < noData)) {
      // The start string that closes a transaction opens the next one.
      delim = next;
    } else if (noData != npos) {
      delim = noData;
      delimLen = kNoDataLen;
    }
  } else if (noData != npos) {
    delim = noData;
    delimLen = kNoDataLen;
  }
  if (delim != npos) {
    QvString t = p.text.substr(begin, delim - begin);
    p.text.erase(0, delim + delimLen);
    p.startFound = !start.empty() && end.empty() && delimLen == 0;
    window = 0;
    if (!end.empty() && p.text.find(end) == npos) p.text.clear();
    emit(t, true);
    return true;
  }
  if (p.text.size() > kPendingLimit) {
    QvString t = p.text;
    p.text.clear();
    p.startFound = false;
    window = 0;
    emit(t, true);
    return true;
  }
  if (display) {
    QvString t = p.text;
    emit(t, false);
  }
  return false;
}

void CPosTextFilter::CutTransactions(Pending& p, const char* chunk, bool display, const Emit& emit) {
  const size_t width = WindowWidth();
  size_t window = p.searched > width ? p.searched - width : 0;
  p.text += chunk;
  const bool both = !m_TransactionStart.empty() && !m_TransactionEnd.empty();
  bool more = false;
  for (int step = 0; !p.text.empty(); ++step) {
    if (step == kMaxStepsPerCall) {
      more = true;
      break;
    }
    if (!(both ? StepBoth(p, window, display, emit) : StepOne(p, window, display, emit))) break;
  }
  if (both && !p.startFound && p.text.size() > width) {
    // Text that holds no start string matters only for a start string split
    // at the chunk's end.
    p.text.erase(0, p.text.size() - width);
  }
  p.searched = more ? 0 : p.text.size();
}

void CPosTextFilter::FilterDataForDisplay(const BYTE* chunk, std::vector<FilteredData*>& out) {
  if (chunk == nullptr) return;
  out.clear();
  CutTransactions(m_BufferForDisplay, reinterpret_cast<const char*>(chunk), true, [&](QvString& t, bool complete) {
    FilteredData* r = new FilteredData;
    r->bIsCompleteTransaction = complete ? TRUE : FALSE;
    BOOL unused = FALSE;
    if (GetTransactionData(t, *r, unused)) {
      out.push_back(r);
    } else {
      delete r;
    }
  });
}

void CPosTextFilter::FilterDataForStreamHanlder(const BYTE* chunk, std::vector<FilteredData*>& out) {
  if (chunk == nullptr) return;
  out.clear();
  const char* text = reinterpret_cast<const char*>(chunk);
  const std::string whole(text);
  for (const QvString& drawer : m_OpenCashRegister) {
    if (drawer.empty()) continue;
    for (size_t at = whole.find(drawer); at != npos; at = whole.find(drawer, at + 1)) {
      out.push_back(MakeNotifyData(POS_TAG_CASH_DRAWER, QvString()));
    }
  }
  CutTransactions(m_TransactionBuffer, text, false, [&](QvString& t, bool) {
    m_bNeedToUpdateLogTime = TRUE;
    FilteredData* r = new FilteredData(m_FilteredData);
    r->bIsCompleteTransaction = TRUE;
    BOOL unused = FALSE;
    if (!GetTransactionData(t, *r, unused)) {
      delete r;
      return;
    }
    out.push_back(MakeNotifyData(POS_TAG_START, r->data));
    out.push_back(r);
    out.push_back(MakeNotifyData(POS_TAG_END, r->data));
    m_FilteredData.Reset();
  });
}
