// The OLE clipboard over the clipboard store: a data object set on the clipboard
// promises every format it offers in global memory, and each is rendered from
// the object when somebody reads it (the object is held until the clipboard is
// emptied or flushed). Reading hands out a data object over whatever the store
// holds, whoever put it there (this program, or another through the desktop).
#pragma once

#include "platform/dragdrop.h"

// Empties the clipboard and offers the object's formats; null only empties it.
// CLIPBRD_E_CANT_OPEN while somebody holds the clipboard open.
HRESULT OleSetClipboard(IDataObject* data);
// A new data object (one reference, the caller's) over the clipboard store.
HRESULT OleGetClipboard(IDataObject** data);
// Renders every promised format into the store and lets go of the object, so
// the data stays when the object is gone.
HRESULT OleFlushClipboard();
// S_OK when the object is the one the clipboard holds, else S_FALSE.
HRESULT OleIsCurrentClipboard(IDataObject* data);
