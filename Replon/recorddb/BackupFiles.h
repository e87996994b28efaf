// The record files a backup holds, found from one of its index files: a
// day's "record.log" stands for every camera of that day, a camera's
// ".rcd" for that camera; under the day folder each camera keeps its files
// in hour folders (C00001/13/C00001A20120406130000000.dat).
#pragma once

#include <string>
#include <vector>

namespace replon {

// True when path names a backup's index ("record.log" or a ".rcd").
bool IsBackupIndex(const std::string& path);

// The ".dat" and ".264" files the index stands for, in the order of their
// names (camera, then start time); empty when there are none.
std::vector<std::string> BackupRecordFiles(const std::string& indexPath);

}  // namespace replon
