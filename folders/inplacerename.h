// Renaming a row in place (the table's methods live in inplacerename.cpp):
// the part of a row that goes to the server once changed.
#pragma once

#include "client/mlitem.h"

class CQVObject;

namespace folders {

// Sends a changed part of a row to the server when the folder's items may be
// changed (flag 0x20): the subject (9), the name (8010) or a field of 1000
// and above, as text. 0 or an error.
int SendItemPartToServer(CQVObject* folder, const tMLItem& item, int part);

}  // namespace folders
