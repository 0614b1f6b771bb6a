/*
 * Copies forms, pictures, icons and sounds from a downloaded resource file into the settings
 * document, and runs the dialog that shows their counts. IRezUpdt opens the file, takes a
 * reference to the document and counts what can be merged; GetSetItems later does the merge. The
 * document is opened for writing only during the merge and is read-only again afterwards, whether
 * or not the merge succeeded.
 */
#include "client/resourcemerge.h"

#include <cstring>
#include <vector>

#include "client/clientconn.h"
#include "client/settingsfile.h"
#include "foundation/dialogs.h"
#include "foundation/sysservices.h"
#include "framework/windows/app.h"
#include "tqfile/cfile.h"
#include "foundation/handles.h"
#include "foundation/resfile.h"

// The order matters: MergeCounter sorts by position, 0 to 2 being forms, 3 icons, 9 sounds and the
// rest pictures.
const TQOSType kMergedTypes[kMergedTypeCount] = {
    FourCC('Q', 'V', 'f', 't'), FourCC('Q', 'V', 'u', 'f'), FourCC('Q', 'V', 'f', 's'), FourCC('c', 'i', 'c', 'n'),
    FourCC('P', 'I', 'C', 'T'), FourCC('J', 'P', 'E', 'G'), FourCC('G', 'I', 'F', 'f'), FourCC('B', 'M', 'P', ' '),
    FourCC('P', 'N', 'G', 'f'), FourCC('s', 'n', 'd', ' '),
};

namespace {

struct tResourceRef {
    int16_t id;
    unsigned char name[256];
};

std::vector<tResourceRef> ResourcesOf(CResFile* file, TQOSType type) {
    std::vector<tResourceRef> refs;
    file->EnumResources(
        type,
        [](TQOSType, int16_t id, ConstStringPtr name, void* data) -> tEnumRezReturnCode {
            tResourceRef r{id, {}};
            // A Pascal string: the first byte is the length, so at most 255 + 1 bytes are copied,
            // which the array just holds.
            if (name) std::memcpy(r.name, name, static_cast<size_t>(name[0]) + 1);
            static_cast<std::vector<tResourceRef>*>(data)->push_back(r);
            return kEnumRezContinue;
        },
        &refs);
    return refs;
}

}  // namespace

// Null for a type outside kMergedTypes. The callers here loop over that same table and so use the
// result unchecked.
int32_t* MergeCounter(tMergeCounts* counts, TQOSType type) {
    for (int i = 0; i < kMergedTypeCount; ++i) {
        if (kMergedTypes[i] != type) continue;
        if (i < 3) return &counts->forms;
        if (i == 3) return &counts->icons;
        if (i == 9) return &counts->sounds;
        return &counts->pictures;
    }
    return nullptr;
}

tMergeCounts CountMergeableResources(CResFile* file) {
    tMergeCounts counts;
    if (!file) return counts;
    for (TQOSType type : kMergedTypes) *MergeCounter(&counts, type) += static_cast<int32_t>(ResourcesOf(file, type).size());
    return counts;
}

int MergeResourcesIntoSettings(CSettingsFile* doc, CResFile* downloaded, tMergeCounts* counts,
                               tMergeProgress progress, void* userData) {
    if (!doc) return kErrNoSettingsOpen;
    *counts = tMergeCounts{};
    // The second argument is 0 for writing and 1 for read-only. If writing is refused, the
    // document is put back to read-only before the error is returned.
    if (doc->IByFile(nullptr, 0) != 0) {
        doc->IByFile(nullptr, 1);
        return kErrSettingsNotUpdated;
    }
    int e = 0;
    for (TQOSType type : kMergedTypes) {
        for (const tResourceRef& r : ResourcesOf(downloaded, type)) {
            TQHandle h = downloaded->GetDetachedResource(type, r.id);
            if (!h) {
                e = kRezErrDamaged;
                break;
            }
            // A size of zero or more means the document already has this type and id; the old
            // resource makes way for the downloaded one.
            if (doc->GetResourceSize(type, r.id) >= 0) doc->RemoveResource(type, r.id);
            e = doc->AddResource(h, type, r.id, r.name);
            if (e) {
                // The handle is still ours when adding fails; after a success it is left to the
                // document.
                TQDispose(&h);
                break;
            }
            ++*MergeCounter(counts, type);
            if (progress) progress(*counts, userData);
        }
        if (e) break;
    }
    // Committed only when every resource went in, so a merge that stops halfway is not saved.
    if (!e) e = doc->Commit();
    // Read-only again; after a failure this drops what was added in memory.
    const int reopen = doc->IByFile(nullptr, 1);
    return e ? e : reopen;
}

// ---------------------------------------------------------------------------
// The merge dialog.

namespace {

constexpr int16_t kFieldForms = 1000;
constexpr int16_t kFieldPictures = 1001;
constexpr int16_t kFieldIcons = 1002;
constexpr int16_t kFieldSounds = 1003;
constexpr int kBusyCursor = 4;
constexpr int kPointerCursor = 137;

}  // namespace

// The resource reader goes before the file it was opened on. The downloaded file is deleted
// whether or not it was merged, and the document's reference from IRezUpdt is given back.
CRezUpdt::~CRezUpdt() {
    if (fRez) fRez->Dispose();
    fRez = nullptr;
    if (fFile) {
        fFile->Delete();
        fFile->Dispose();
    }
    fFile = nullptr;
    if (fDoc) fDoc->DecrementReference();
    fDoc = nullptr;
}

// Takes over the downloaded file before anything can fail, so the destructor disposes of it on
// every error path.
int CRezUpdt::IRezUpdt(CFile* downloaded, CQVClientConnObj* conn) {
    fFile = downloaded;
    fConn = conn;
    fDoc = conn ? conn->GetSettingsDoc() : nullptr;
    if (!fDoc) return kErrNoSettingsOpen;
    fDoc->AddReference();
    fRez = new CRezFmt;
    CFile* reader = NewDiskFile();
    if (!reader) return kRezErrNoMemory;
    int e = reader->IByFile(fFile);
    // The resources are in the file's resource part when it has one. A file
    // the transfer downloaded has only its data part (the resource part is
    // never fetched), and there, as in a settings document, they are kept in
    // the same layout.
    if (!e) {
        reader->SetFork(forkResource);
        if (reader->Size() <= 0) reader->SetFork(forkData);
        fFile->SetFork(reader->GetFork());
    }
    if (!e) e = fRez->IByFile(&reader, 1);
    // IByFile gets the pointer's address and may change it, so only a reader still held here is
    // disposed of.
    if (reader) reader->Dispose();
    if (e) return e;
    fCounts = CountMergeableResources(fRez);
    return IFormDialog(kRezUpdtFormID, 0, 0);
}

void CRezUpdt::ShowCounts() {
    if (!mForm) return;
    mForm->SetLong(kFieldForms, fCounts.forms);
    mForm->SetLong(kFieldPictures, fCounts.pictures);
    mForm->SetLong(kFieldIcons, fCounts.icons);
    mForm->SetLong(kFieldSounds, fCounts.sounds);
}

// A nonzero intoForm fills the fields; zero runs the merge. The result is 1 even after an error,
// which is reported here instead. The merge resets fCounts, so the fields count up from zero while
// it runs.
int CRezUpdt::GetSetItems(int intoForm) {
    if (intoForm) {
        ShowCounts();
        return 1;
    }
    if (!fRez || !fDoc) return 1;
    TQSetCursor(kBusyCursor);
    const int e = MergeResourcesIntoSettings(
        fDoc, fRez, &fCounts,
        [](const tMergeCounts&, void* self) {
            static_cast<CRezUpdt*>(self)->ShowCounts();
            YieldCPU();
        },
        this);
    TQSetCursor(kPointerCursor);
    ShowCounts();
    // Released after one attempt, so a further call finds no fRez and does nothing.
    fRez->Dispose();
    fRez = nullptr;
    if (e) {
        const unsigned char empty[1] = {0};
        ReportError(e, empty);
        return 1;
    }
    // The connection may have gone while the dialog was open, so the pointer is checked before
    // use.
    if (fConn && CQVConnObject::IsValidConObj(fConn)) fConn->RebuildVariableMenus();
    if (gApp) gApp->PostCommand(kCmdRebuildBackgrounds, 0);
    return 1;
}
