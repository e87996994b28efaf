/*
 * Turns each public write into a command that HandleCustomCommand runs on the open SQLite
 * connection under the class-wide lock. OpenConnection has to come first: it opens the file,
 * creates the table and reads the highest id, from which new rows continue. Rows are written with
 * bound parameters, while deletes and the index are plain SQL text. Inserting and deleting POS
 * rows report whether the statement succeeded; the index and PosInfo operations return TRUE in
 * either case.
 */
#include "POS/PosRecord.h"

#include <cstdlib>
#include <cstring>

#include "POS/PosRecordTable.h"
#include "base/QvAssert.h"
#include "core/SQLiteUtil.h"

namespace {

// No columns are named, so the six values go in by table position: Id, LogTime, PosId, CameraId,
// CodePage, Description. A change to the table's column order must be matched in the binds and in
// the keyword path of PosRecordQuery, which reads by position.
const char* const kInsertRow = "INSERT INTO PosRecord VALUES(?, ?, ?, ?, ?, ?);";
const char* const kInsertInfo = "INSERT INTO PosInfo VALUES(?, ?, ?, ?, ?, ?);";

}  // namespace

CQvCritSec PosRecord::m_CritSec;

// The counter keeps this 0 when the table is empty, so the first row of a new file gets id 0.
PosRecord::PosRecord() : m_pDB(nullptr), m_iNextInsertId(0) {}

PosRecord::~PosRecord() {
  if (m_pDB != nullptr) sqlite3_close(m_pDB);
}

BOOL PosRecord::OpenConnection(LPCTSTR file, LPCTSTR path) {
  CQvAutoLock lock(&m_CritSec);
  if (m_pDB != nullptr) sqlite3_close(m_pDB);
  // Forgets the closed handle before the new open. If that open fails without storing a handle,
  // the destructor must not close the old one a second time.
  m_pDB = nullptr;
  m_currDBFilename.clear();
  const QvString name = JoinDatabasePath(file, path);
  if (QvOpenDatabase(name.c_str(), SQLITE_OPEN_WRITER_FLAGS, &m_pDB, "OpenConnection:PosRecord") != SQLITE_OK) {
    return FALSE;
  }
  // Set only after a successful open, so after a failure the name stays empty and IsTheSameDBFile
  // does not match the file that could not be opened.
  m_currDBFilename = name;
  // Must run before the MAX(Id) query, which fails on a file without the table. The result is not
  // tested here, because a failed creation on a new file shows up in that query.
  CreateTable();
  return ExecuteSQL(m_pDB, "SELECT MAX(Id) FROM PosRecord;", "OpenConnection", SqlCallback_GetMaxId, this) == SQLITE_OK
             ? TRUE
             : FALSE;
}

BOOL PosRecord::IsTheSameDBFile(const QvString& name) const { return m_currDBFilename == name ? TRUE : FALSE; }

// Takes the lock itself, so it is for callers that do not hold it; the handlers read
// m_iNextInsertId directly.
int PosRecord::GetNextInsertId() const {
  CQvAutoLock lock(&m_CritSec);
  return m_iNextInsertId;
}

void PosRecord::CreateTable() { ExecuteSQL(m_pDB, POS_RECORD_CREATE_TABLE, "CreateTable:PosRecord", nullptr, nullptr); }

int PosRecord::SqlCallback_GetMaxId(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName) {
  PosRecord* self = static_cast<PosRecord*>(pData);
  if (self == nullptr) return -1;
  for (int i = 0; i < iColumnCount; ++i) {
    // SQLite names the column after the expression as written, so this text and the query must
    // stay the same. An empty table still yields one row, but with a null value, which is skipped
    // and leaves the counter alone.
    if (ppColumnName[i] == nullptr || strcmp(ppColumnName[i], "MAX(Id)") != 0 || ppColumnValue[i] == nullptr) continue;
    // With "41" as the highest id, the next row gets 42.
    self->SetNextInsertId(atoi(ppColumnValue[i]) + 1);
    break;
  }
  return 0;
}

BOOL PosRecord::InsertPosRecord(CDateTime time, DWORD id, LPCTSTR data, DWORD codepage, LPCTSTR camera_id) {
  if (time.GetStatus() != CDateTime::valid) QV_ASSERT_FAILF("POS row with a time that is not valid");
  PosRecordBasket basket;
  basket.logTime = time;
  basket.pos_id = id;
  // A null pointer is stored as empty text, here and for the camera id.
  basket.description = data != nullptr ? data : "";
  basket.codepage = codepage;
  basket.camera_id = camera_id != nullptr ? camera_id : "";
  return Insert(&basket);
}

BOOL PosRecord::InsertPosInfo(int posId, int posIndex, QvString sSelectCamera, QvString posName, int iDisplayTimeout) {
  PosInformation info;
  info.iPosId = posId;
  info.iPosIndex = posIndex;
  info.sAssociateCamera = sSelectCamera;
  info.sPosName = posName;
  info.iDisplayTimeout = iDisplayTimeout;
  Insert(&info);
  return TRUE;
}

BOOL PosRecord::Delete(CDateTime* pStartTime, CDateTime* pEndTime, LONG* pChannelIndex) {
  if (pStartTime != nullptr && pStartTime->GetStatus() != CDateTime::valid) return FALSE;
  if (pEndTime != nullptr && pEndTime->GetStatus() != CDateTime::valid) return FALSE;
  if (pChannelIndex != nullptr) return FALSE;
  // Allocated only after the checks above, so the early returns have nothing to free. Both bounds
  // start as invalid, and only those given are overwritten; HandleCustomCommand takes ownership.
  POS_RECORD_DELETE_PARAM* param = new POS_RECORD_DELETE_PARAM;
  if (pStartTime != nullptr) param->logStartTime = *pStartTime;
  if (pEndTime != nullptr) param->logEndTime = *pEndTime;
  return HandleCustomCommand(kDeletePosRecord, param);
}

BOOL PosRecord::CreateIndex() {
  HandleCustomCommand(kCreateIndex, nullptr);
  return TRUE;
}

BOOL PosRecord::ClearPosInfoTable() {
  HandleCustomCommand(kClearPosInfoTable, nullptr);
  return TRUE;
}

BOOL PosRecord::Insert(PosRecordBasket* pBasket) {
  if (pBasket == nullptr) {
    QV_ASSERT_FAILF("POS insert without a row");
    return FALSE;
  }
  // The command works on its own copy of the row, so the caller keeps ownership of pBasket.
  POS_RECORD_INSERT_PARAM* param = new POS_RECORD_INSERT_PARAM;
  param->basket = *pBasket;
  return HandleCustomCommand(kInsertPosRecord, param);
}

BOOL PosRecord::Insert(PosInformation* pBasket) {
  if (pBasket == nullptr) {
    QV_ASSERT_FAILF("POS info insert without a row");
    return FALSE;
  }
  POS_INFO_INSERT_PARAM* param = new POS_INFO_INSERT_PARAM;
  param->basket = *pBasket;
  return HandleCustomCommand(kInsertPosInfo, param);
}

BOOL PosRecord::HandleCustomCommand(UINT msg, LPVOID pParam) {
  CQvAutoLock lock(&m_CritSec);
  // These are the codes whose handlers dereference the parameter without a test of their own, so a
  // new command with a parameter belongs in this list too.
  const bool needsParam = msg == kInsertPosRecord || msg == kDeletePosRecord || msg == kInsertPosInfo;
  if (needsParam && pParam == nullptr) {
    QV_ASSERT_FAILF("POS command %u without its parameter", msg);
    return FALSE;
  }
  switch (msg) {
    case kInsertPosRecord: {
      // The cast must name the type that the public operation allocated for this code: deleting
      // through the untyped pointer would be undefined and would not run the destructors of the
      // strings inside.
      POS_RECORD_INSERT_PARAM* p = static_cast<POS_RECORD_INSERT_PARAM*>(pParam);
      const BOOL written = InsertPosRecordHandler(p);
      delete p;
      return written;
    }
    case kDeletePosRecord: {
      POS_RECORD_DELETE_PARAM* p = static_cast<POS_RECORD_DELETE_PARAM*>(pParam);
      const BOOL done = DeletePosRecordHandler(p);
      delete p;
      return done;
    }
    case kCreateIndex: CreateIndexHandler(); return TRUE;
    case kInsertPosInfo: {
      POS_INFO_INSERT_PARAM* p = static_cast<POS_INFO_INSERT_PARAM*>(pParam);
      InsertPosInfoHandler(p);
      delete p;
      return TRUE;
    }
    case kClearPosInfoTable: ClearPosInfoTableHandler(); return TRUE;
    default: QV_ASSERT_FAILF("unknown POS command %u", msg); return FALSE;
  }
}

BOOL PosRecord::InsertPosRecordHandler(const POS_RECORD_INSERT_PARAM* pParam) {
  const PosRecordBasket& row = pParam->basket;
  if (row.logTime.GetStatus() != CDateTime::valid) QV_ASSERT_FAILF("POS row stored with a time that is not valid");
  const int id = m_iNextInsertId;
  // Ids and code pages are stored as the signed 32-bit numbers the queries
  // write into their conditions, so that every stored id can be asked for.
  const int rc = ExecuteBoundSQL(m_pDB, kInsertRow, "InsertPosRecordHandler", [&row, id](sqlite3_stmt* stmt) {
    // The && chain stops at the first bind that fails, and the lambda then returns false.
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    return sqlite3_bind_int(stmt, 1, id) == SQLITE_OK &&
           sqlite3_bind_int64(stmt, 2, FormatDateTimeLL(row.logTime)) == SQLITE_OK &&
           sqlite3_bind_int(stmt, 3, static_cast<int>(row.pos_id)) == SQLITE_OK &&
           sqlite3_bind_text(stmt, 4, row.camera_id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int(stmt, 5, static_cast<int>(row.codepage)) == SQLITE_OK &&
           sqlite3_bind_text(stmt, 6, row.description.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
  });
  if (rc != SQLITE_OK) return FALSE;
  ++m_iNextInsertId;
  return TRUE;
}

BOOL PosRecord::DeletePosRecordHandler(const POS_RECORD_DELETE_PARAM* pParam) {
  QvString where, condition;
  if (pParam->logStartTime.GetStatus() != CDateTime::invalid) {
    // The bounds go through the same conversion as the stored LogTime, so the numbers are
    // comparable.
    condition.Format("LogTime >= %lld", static_cast<long long>(FormatDateTimeLL(pParam->logStartTime)));
    where += condition;
  }
  if (pParam->logEndTime.GetStatus() != CDateTime::invalid) {
    // The end is exclusive, so deleting up to a time and later from that time neither overlaps nor
    // leaves a gap. PosRecordQuery includes its end, so a row exactly at the end time is found
    // there but not deleted here. AND is added only if there is a start bound.
    condition.Format("%sLogTime < %lld", where.empty() ? "" : " AND ",
                     static_cast<long long>(FormatDateTimeLL(pParam->logEndTime)));
    where += condition;
  }
  QvString sql = "DELETE FROM PosRecord";
  // Without bounds the WHERE is left out and the statement covers the whole table.
  if (!where.empty()) sql += " WHERE " + where;
  sql += ";";
  return ExecuteSQL(m_pDB, sql, "DeletePosRecordHandler", nullptr, nullptr) == SQLITE_OK ? TRUE : FALSE;
}

void PosRecord::CreateIndexHandler() {
  ExecuteSQL(m_pDB, "CREATE INDEX LogTime on PosRecord (LogTime)", "CreateIndexHandler", nullptr, nullptr);
}

void PosRecord::InsertPosInfoHandler(const POS_INFO_INSERT_PARAM* pParam) {
  const PosInformation& info = pParam->basket;
  const int id = m_iNextInsertId;
  ExecuteBoundSQL(m_pDB, kInsertInfo, "InsertPosInfoHandler", [&info, id](sqlite3_stmt* stmt) {
    // The index is bound before the POS id, the reverse of the argument order of InsertPosInfo.
    // Both are int, so the compiler would not notice a swap.
    return sqlite3_bind_int(stmt, 1, id) == SQLITE_OK && sqlite3_bind_int(stmt, 2, info.iPosIndex) == SQLITE_OK &&
           sqlite3_bind_int(stmt, 3, info.iPosId) == SQLITE_OK &&
           sqlite3_bind_text(stmt, 4, info.sPosName.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_text(stmt, 5, info.sAssociateCamera.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int(stmt, 6, info.iDisplayTimeout) == SQLITE_OK;
  });
}

void PosRecord::ClearPosInfoTableHandler() {
  ExecuteSQL(m_pDB, "DELETE FROM PosInfo;", "ClearPosInfoTableHandler", nullptr, nullptr);
}
