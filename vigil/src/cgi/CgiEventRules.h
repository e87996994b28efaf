// The two numberings of "eventaction.ini": the event-rules page names rule
// and action types by numbers of its own, the file (and the event engine)
// by the stored ones; digital-output options differ in form as well.
#pragma once

#include <string>

// The page's number of a stored action type (0 mail -> 2, 1 output -> 1,
// 2 central clients -> 3, 3 e-map -> 4, 4 on-screen -> 5); 0 for any other.
int CgiWebActionType(int stored);

// The stored action type of a page number (the inverse of the above); -1
// for any other.
int CgiStoredActionType(int web);

// A digital-output option of the page ("d,p" pieces separated by ";" or CR:
// d a camera index below the camera count or a box identifier, p the pin)
// in the stored form "(Camera n)DOp (Output p)" / "(IOBox d)DOp (Output p)"
// joined by ";". Pieces without both numbers are skipped.
std::string RewriteDOOptionStr(const std::string& option);
