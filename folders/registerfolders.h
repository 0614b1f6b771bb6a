// The folder views' part of the program's start-up: the folder window becomes
// the view of every opened container.
#pragma once

namespace folders {

bool RegisterFolders();

}  // namespace folders
