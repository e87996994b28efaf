// A playback server whose administrator holds the POS right and which
// answers the POS record search from the day 2010-03-04's "PosRecord.db".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "POS/PosRecordTable.h"
#include "servers/QVPPServer.h"
#include "servers/QvppTestSupport.h"
#include "support/TestRoot.h"

namespace posrecords {

class CPosRecordServerTest : public qvpptest::QvppServerTest {
 protected:
  // rows: the table's INSERT statements, each ended with ';'.
  void ServePosRecords(const std::string& rows) {
    UseAccounts(std::string(qvpptest::kAccess) + "admin;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;1;1;1;1\n",
                {"viewer", "admin"});
    m_server->AddHiddenRoute("POSRECORD", kQvppHiddenPosRecord2);
    const std::string dir = Store() + "/20100304";
    vigiltest::MakeDirs(dir);
    ASSERT_EQ(0, vigiltest::RunCommand("sqlite3 " + dir + "/PosRecord.db \"" + POS_RECORD_CREATE_TABLE + rows + "\""));
  }
};

}  // namespace posrecords
