// CPosTextFilter: the filter rules of one point-of-sale device and the two
// filters that cut its raw text into transactions. The recorder and the
// live-view client both build their tag filters on it; where the two differ
// (the receiver's no-data marker, the default pause, two rules of the
// start-and-end configuration) a PosFilterStyle says which.
//
// Rules: a table of (Original, Replaced) pairs applied in order; a Replaced
// of "<Transaction Start>", "<Transaction End>", "<Cash Drawer Open>",
// "<New Line>" or "<Header End>" gives its Original that role instead. Rule
// files (owned by the derived filters) store every text encoded as three
// decimal digits a byte.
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
#include <string>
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

// What tells one program's filter from the other's.
struct PosFilterStyle {
  // The receiver's no-data marker: 24 characters and a line feed.
  const char* noDataMarker;
  int maxWaitTime;  // seconds, until a rule file says otherwise
  // Both strings set, stream filter: after a transaction the start stays
  // found, so an end string alone cuts again from the pending text's start.
  bool streamKeepsStart;
  // Both strings set, display filter: an unfinished transaction is shown
  // only by the call that found its start string.
  bool partialOnStartOnly;
};

class CPosTextFilter {
 public:
  // Longest pending text without a delimiter (one string or none set).
  static constexpr size_t kPendingLimit = 10000;
  // Longest started transaction with both strings set.
  static constexpr size_t kStartedLimit = 64 * 1024;
  // Transactions cut by one call at most; the rest waits for the next.
  static constexpr int kMaxStepsPerCall = 1000;
  // Rule counts the four-digit key names can hold.
  static constexpr int kMaxRuleCount = 9999;

  explicit CPosTextFilter(const PosFilterStyle& style);
  virtual ~CPosTextFilter();
  CPosTextFilter(const CPosTextFilter&) = delete;
  CPosTextFilter& operator=(const CPosTextFilter&) = delete;

  static QvString EncodeRuleString(const char* text);
  static QvString DecodeRuleString(const char* text);
  // The first three numbers of a dotted version; false with fewer parts.
  static bool SplitRuleVersion(const char* text, unsigned v[3]);

  // ---- Rule files: the rule keys in a file's "TagFilter" section ----------------
  // Takes count rules (0 to kMaxRuleCount; FALSE, no rule, for any other
  // count) from get (key name -> stored text) into the table, and the roles
  // of the start, end and cash-drawer rules.
  BOOL ReadRules(int count, const std::function<std::string(const std::string& key)>& get);
  // Hands each rule's key names and stored texts to put, Original before
  // Replaced, in table order.
  void WriteRules(const std::function<void(const std::string& key, const std::string& value)>& put) const;

  // ---- A receiver's chunk -----------------------------------------------------------
  // Removes the zero bytes of data[0..length) in place (a zero follows what
  // is left); the new length.
  static int DropZeroBytes(BYTE* data, int length);
  // The text without its first no-data marker.
  std::string WithoutNoDataMarker(const char* text, int length) const;

  // ---- Filters (chunk: a zero-terminated text; null changes nothing) ------------
  virtual void FilterDataForStreamHanlder(const BYTE* chunk, std::vector<FilteredData*>& out);
  virtual void FilterDataForDisplay(const BYTE* chunk, std::vector<FilteredData*>& out);

  // Cleans one transaction (in place) into record; FALSE when nothing is
  // left after its trailing line breaks. flag is not used.
  BOOL GetTransactionData(QvString& text, FilteredData& record, BOOL& flag);
  BOOL RunFilter(QvString& text, FilteredData& record, BOOL& flag);
  // Drops the text before the start string (both strings set).
  void ClearRedundentData(QvString& text);
  // Replaces the first no-data marker (without its line feed) in text by tag.
  void ReplaceNoDataReceivedWithTag(QvString& text, const char* tag) const;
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

 protected:
  const PosFilterStyle m_style;

 private:
  // One filter's pending transaction.
  struct Pending {
    QvString text;
    size_t startIndex = 0;  // of the start string, while startFound
    bool startFound = false;
    bool startKept = false;  // found by an earlier transaction (no string at startIndex)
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
