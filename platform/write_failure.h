// Why a file could not be written: what the user can do about it differs (free some space,
// choose another folder, choose another name) and none of it is a fault of the document.
#pragma once

#include <string>

namespace os {

enum class WriteFailure {
  kOther,             // an input/output error or anything not named below
  kDiskFull,          // no space left (or the user's quota is used up)
  kFolderUnwritable,  // no right to write there, a read-only file system, a folder gone
  kNameRefused,       // the file system refuses the name (too long, characters it cannot hold)
};

// The cause of a failed write into `folder`, from the error code the failure left (errno)
// and, when that is not telling, from the folder's file system: one without a free block
// is full. Call it before removing what the failed write left behind.
WriteFailure ClassifyWriteFailure(int error, const std::string& folder);

// The folder part of a file path ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace os
