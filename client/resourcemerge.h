// Merging a resource file downloaded from the server into the user's settings
// document: the server's forms, pictures, colour icons and sounds replace the
// document's resources of the same type and id, so that windows find them
// locally from then on. Only those kinds of resource are taken: string lists
// and the document's own settings text never come from the server.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/forms/formdialog.h"

class CFile;
class CQVClientConnObj;
class CRezFmt;
class CResFile;
class CSettingsFile;

// The counts shown in the merge dialog's fields 1000-1003.
struct tMergeCounts {
    int32_t forms = 0;     // 'QVft', 'QVuf', 'QVfs'
    int32_t pictures = 0;  // 'PICT', 'JPEG', 'GIFf', 'BMP ', 'PNGf'
    int32_t icons = 0;     // 'cicn'
    int32_t sounds = 0;    // 'snd '
};

inline constexpr int kMergedTypeCount = 10;
extern const TQOSType kMergedTypes[kMergedTypeCount];

// "Sorry, your settings file could not be updated. The file may be locked or
// open by another application."
inline constexpr int kErrSettingsNotUpdated = 4079;

// Which counter a resource type advances; null for a type that is not merged.
int32_t* MergeCounter(tMergeCounts* counts, TQOSType type);

// Counts the resources of the merged types in the file.
tMergeCounts CountMergeableResources(CResFile* file);

// Called after each merged resource with the counts so far (the dialog shows
// them and lets the main loop run).
using tMergeProgress = void (*)(const tMergeCounts& counts, void* userData);

// Opens the document for writing, moves every resource of the merged types
// from `downloaded` into it (replacing one of the same type and id), commits
// and reopens it read-only. On any failure nothing is committed: the file on
// disk stays as it was, the document is read-only again and the error is
// answered (4079 when the document cannot be opened for writing).
int MergeResourcesIntoSettings(CSettingsFile* doc, CResFile* downloaded, tMergeCounts* counts,
                               tMergeProgress progress = nullptr, void* userData = nullptr);

inline constexpr int16_t kRezUpdtFormID = 131;
// Command of the application that rebuilds the background images.
inline constexpr long kCmdRebuildBackgrounds = 287;

// The dialog that offers a downloaded resource file for merging into the
// connection's settings document: it shows what the file holds, and its
// Update button (command 100) merges, then the connection's New menus are
// built again.
class CRezUpdt : public CFormDialog {
public:
    ~CRezUpdt() override;
    // Takes the downloaded file over (deleted when the dialog goes), opens
    // its resource part and form 131 with the counts. 4043 without a settings
    // document, the resource file's error for a damaged file.
    int IRezUpdt(CFile* downloaded, CQVClientConnObj* conn);
    // 1: shows the counts of the file; 0 (Update): merges, showing the counts
    // as they grow.
    int GetSetItems(int intoForm) override;
    const tMergeCounts& Counts() const { return fCounts; }

private:
    void ShowCounts();

    CSettingsFile* fDoc = nullptr;
    CFile* fFile = nullptr;
    CRezFmt* fRez = nullptr;
    CQVClientConnObj* fConn = nullptr;
    tMergeCounts fCounts;
};
