// CTagFilterBase: the filter rules of one point-of-sale device and the two
// filters that cut its raw text into transactions.
//
// Rules: a table of (Original, Replaced) pairs applied in order; a Replaced
// of "<Transaction Start>", "<Transaction End>", "<Cash Drawer Open>",
// "<New Line>" or "<Header End>" gives its Original that role instead. The
// table lives in a rule file "<name>.ini" in the POS folder ("Default" in
// the settings folder), every text encoded as three decimal digits a byte.
//
// Filters: the text arrives in chunks of any size. FilterDataForDisplay
// shows a transaction while it grows (incomplete records, then a complete
// one); FilterDataForStreamHanlder emits each transaction once, complete,
// between a "<Transaction Start>" and a "<Transaction End>" notice, and a
// "<Cash Drawer Open>" notice for each cash-drawer string in a chunk. A
// transaction ends at the end string, at the next start string (only a start
// string set) or at the receiver's no-data marker (a pause of the POS); the
// two filters keep separate pending texts.
//
// Pending text is bounded: with one string or none, text that reaches no
// delimiter is emitted whole past kPendingLimit characters; with both, text
// before the start string is kept only as far back as the search window and
// a started transaction is emitted whole at kStartedLimit characters.
//
// Threads: no lock. Rules are loaded on the owner's thread before the
// device connects; both filters run on the receiver thread.
// Ownership: the records a filter puts into its vector are the caller's.
#pragma once

#include <functional>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

constexpr const char* POS_TAG_START = "<Transaction Start>";
constexpr const char* POS_TAG_END = "<Transaction End>";
constexpr const char* POS_TAG_CASH_DRAWER = "<Cash Drawer Open>";
constexpr const char* POS_TAG_NEW_LINE = "<New Line>";
constexpr const char* POS_TAG_HEADER_END = "<Header End>";

// One filtered record or notice.
struct FilteredData {
  FilteredData() { Reset(); }
  FilteredData(const FilteredData&) = default;
  FilteredData& operator=(const FilteredData&) = default;
  // Counts 0, no text, a complete transaction record, invalid log time.
  void Reset();

  int nHeaderLineNum;
  int nTotalLineNum;
  int nDataLength;  // set on connection notices only
  QvString data;
  BOOL bIsEventNotify;
  BOOL bIsCompleteTransaction;
  CDateTime logTime;  // local time the stream filter first saw the text
};

struct TagFilter {
  QvString Original;
  QvString Replaced;
};

class CTagFilterBase {
 public:
  // Longest pending text without a delimiter (one string or none set).
  static constexpr size_t kPendingLimit = 10000;
  // Longest started transaction with both strings set.
  static constexpr size_t kStartedLimit = 64 * 1024;
  // Transactions cut by one call at most; the rest waits for the next.
  static constexpr int kMaxStepsPerCall = 1000;
  // Rule counts the four-digit key names can hold.
  static constexpr int kMaxRuleCount = 9999;

  CTagFilterBase();
  virtual ~CTagFilterBase();
  CTagFilterBase(const CTagFilterBase&) = delete;
  CTagFilterBase& operator=(const CTagFilterBase&) = delete;

  // ---- Rule files (ruleFile: the name without ".ini"; ruleVersion: the
  // program's rule format, "3.3.0") ---------------------------------------------
  // Loads the rules. FALSE, rules unchanged, for a newer rule file or a
  // name that is not a plain file name; FALSE, rules emptied, when there is
  // no such file. bImport has no effect.
  BOOL BuildFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bImport);
  // Writes the rules to the POS folder, or with bExport to the path ruleFile.
  BOOL SaveFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bExport);
  // FALSE for a rule file newer than ruleVersion, one without a version or
  // a name that is not plain; TRUE when there is no such file.
  BOOL IsVaildRuleFile(const char* ruleFile, const char* ruleVersion);
  static QvString EncodeRuleString(const char* text);
  static QvString DecodeRuleString(const char* text);

  // ---- Filters (chunk: a zero-terminated text; null changes nothing) ------------
  virtual void FilterDataForStreamHanlder(const BYTE* chunk, std::vector<FilteredData*>& out);
  virtual void FilterDataForDisplay(const BYTE* chunk, std::vector<FilteredData*>& out);

  // Cleans one transaction (in place) into record; FALSE when nothing is
  // left after its trailing line breaks. flag is not used.
  BOOL GetTransactionData(QvString& text, FilteredData& record, BOOL& flag);
  BOOL RunFilter(QvString& text, FilteredData& record, BOOL& flag);
  // Drops the text before the start string (both strings set).
  void ClearRedundentData(QvString& text);
  // Replaces the first "### NO DATA RECEVIED ###" in text by tag.
  static void ReplaceNoDataReceivedWithTag(QvString& text, const char* tag);
  static FilteredData* MakeNotifyData(const char* name, const QvString& body);
  // How much text a filter holds for its next calls.
  size_t PendingLength(bool display) const {
    return display ? m_BufferForDisplay.text.size() : m_TransactionBuffer.text.size();
  }

  // The rules in application order; the derived strings follow loads only.
  std::vector<TagFilter> m_aFilterTable;
  QvString m_TransactionStart;
  QvString m_TransactionEnd;
  std::vector<QvString> m_OpenCashRegister;
  QvString m_OriginalData;
  int m_MaxWaitTime;  // seconds
  DWORD m_dwCodePage;

 private:
  // One filter's pending transaction.
  struct Pending {
    QvString text;
    size_t startIndex = 0;  // of the start string, while startFound
    bool startFound = false;
    // Length of text searched for delimiters; the next call's window ends
    // here, so a transaction left over by the per-call limit is found.
    size_t searched = 0;
  };
  // Takes each cut transaction: its text and whether it is complete.
  typedef std::function<void(QvString& text, bool complete)> Emit;
  // Appends the chunk to p and cuts what it completes, in order.
  void CutTransactions(Pending& p, const char* chunk, bool display, const Emit& emit);
  // One step of the loop; false when it completed no transaction.
  bool StepBoth(Pending& p, size_t& window, bool display, const Emit& emit);
  bool StepOne(Pending& p, size_t& window, bool display, const Emit& emit);
  size_t WindowWidth() const;
  void StampLogTime();

  Pending m_TransactionBuffer;  // the stream filter's
  Pending m_BufferForDisplay;
  FilteredData m_FilteredData;
  BOOL m_bNeedToUpdateLogTime;
};
