// The robots as the program's commands start them: the folder windows'
// download of the selected rows (a tree download into the private download
// folder) and files dropped from the shell onto a container (an upload of
// the dropped files and folders). Each robot lives until it has finished; it
// is let go when the next one starts or the program ends.
#pragma once

#include <cstdint>
#include <vector>

#include "client/mlitem.h"
#include "transfer/robotmanager.h"

class CQVConnObject;
class CQVServObject;
class CParcel;
class CFilePicker;

// Fills the transfer hooks of the folder windows and of drops.
void RegisterRobotTransfers();

// The rows downloaded with their folders' trees. 0 or the error.
int StartTreeDownload(CQVConnObject* conn, const std::vector<tMLItem>& rows, int32_t options);
// Uploads what `picker` holds into `container` through a new upload robot
// (`flags`: its upload flags); takes the picker. 0 or the error.
int CreateUploadRobot(CQVServObject* container, CFilePicker* picker, int32_t flags,
                      const CRobotManager::tUploadPlace& place = CRobotManager::tUploadPlace());
// The robots not yet finished.
int32_t LiveRobotCount();
