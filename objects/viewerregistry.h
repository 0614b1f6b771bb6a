// Makes the data viewers reachable: a file opened for viewing ends in the
// viewer its name and type choose.
#pragma once

#include <cstdint>

#include "foundation/cfile.h"

class CQVConnObject;
class CViewer;

// The viewer for a file, not yet set up: the image viewer for a picture name,
// else by file type 'PICT', 'TEXT' (a table with `shift`) or 'sfil'; null
// when none fits.
CViewer* ChooseViewer(CQVConnObject* conn, const tGenericFileInfo& info, int shift);
// Fills the viewer hook of the client core.
bool RegisterObjectViewers();
