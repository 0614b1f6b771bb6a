/*
 * Hosts the extensions that show data and run chats: two built-in ones and the .so plug-ins found
 * in a folder. The engine keeps them in a linked list between two sentinels, and each extension
 * keeps a list of its instances. A call travels as a parameter block with a selector through
 * CCXInstance and CCXExt to the extension's entry; calls back come through CXJumpTable, where the
 * block leads to a live instance and its owner. A use count keeps a library loaded while an
 * instance or a call needs it. Owners an extension wants gone wait in a queue for the engine's
 * idle pass.
 */
#include "objects/extension.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/registries.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/purgeableimage.h"
#include "framework/windows/app.h"
#include "objects/extensionpane.h"
#include "objects/imagecache.h"
#include "objects/pictext.h"
#include "platform/locations.h"
#include "platform/resources.h"

// Set by ICXEngine before the first extension is initialised and cleared near the end of the
// engine's destructor, because instances and owners use it while they are being made or torn down.
CCXEngine* gpCXEngine = nullptr;
// A depth rather than a flag: CXIdle does nothing while this or gInCopyRec is above 0.
int gCXOffscreenDrawing = 0;
int gInCopyRec = 0;
tCXPlatformData CXPlatformData{};

namespace {

constexpr int kFileNameMax = 31;
// Byte offsets into the stored login reply, read by ServerVersion and ServerNumber.
constexpr int kReplyVersionAt = 22;
constexpr int kReplyServerNumberAt = 42;
// Menu commands of the built-in extensions. Plug-ins are numbered on from the second one, starting
// at 10003.
constexpr int kPictCommand = 10001;
constexpr int kPngCommand = 10002;

// The plug-in folder beside the program.
constexpr char kPluginFolderName[] = "Plugins";
constexpr char kPluginSuffix[] = ".so";

bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The name must be longer than the suffix, so a file called just ".so" does not count.
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Opens, checks and loads one plug-in library; null (and the reason in the
// debug log) when it may not or cannot be loaded.
void* LoadPlugin(const std::string& folder, const std::string& file, tCXEntry* entry) {
    *entry = nullptr;
    const char* name = file.c_str();
    // Logs the reason and yields null, so that a refusal can be returned in one step; *entry has
    // been cleared already.
    auto refuse = [&](const std::string& why) {
        TQprintf("CXEngine::Refused plug-in %s: %s\n", name, why.c_str());
        return nullptr;
    };
    if (!EndsWith(file, kPluginSuffix)) return refuse("not a .so file");
    // The folder is held open by descriptor, so the check below and the openat after it concern
    // the same folder even if its path is changed meanwhile. O_NOFOLLOW refuses a link as the last
    // part of the path.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return refuse(std::string("its folder cannot be opened: ") + std::strerror(errno));
    struct stat st {};
    std::string why = fstat(dir, &st) == 0 ? PluginRefusal(st, getuid(), true) : std::string("its folder cannot be read");
    if (!why.empty()) {
        close(dir);
        return refuse("its folder is " + why);
    }
    // O_NONBLOCK keeps the open from hanging on a pipe with no writer; the regular-file check then
    // turns such an entry away.
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Saved at once, since close may overwrite errno.
    const int openError = errno;
    close(dir);
    if (fd < 0) return refuse(openError == ELOOP ? "a symbolic link" : std::strerror(openError));
    why = fstat(fd, &st) == 0 ? PluginRefusal(st, getuid(), false) : std::string("it cannot be read");
    if (!why.empty()) {
        close(fd);
        return refuse(why);
    }
    // Loaded through the descriptor just checked, so that the file cannot be
    // swapped between the check and the load.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call, and
    // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded after it.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A loaded library stays mapped without the descriptor.
    close(fd);
    if (!library) {
        const char* error = dlerror();
        return refuse(std::string("it does not load: ") + (error ? error : "unknown error"));
    }
    const auto* layout = static_cast<const uint32_t*>(dlsym(library, "CXBlockLayout"));
    // Tested before the entry is used: host and plug-in share the parameter block as raw memory,
    // so a different layout would make both misread its fields.
    if (!layout || *layout != kCXBlockLayoutLP64) {
        dlclose(library);
        return refuse("it is not built for this program's parameter block");
    }
    auto* found = reinterpret_cast<tCXEntry>(dlsym(library, "CXEntry"));
    if (!found) {
        dlclose(library);
        return refuse("it has no CXEntry");
    }
    TQprintf("CXEngine::Loaded plug-in %s\n", name);
    *entry = found;
    return library;
}

// The instance the block names, when it is a live one of the engine.
CCXInstance* LiveInstance(const tCXParamBlock* block) {
    // The pointer in the block is compared with the listed instances and not followed, so one that
    // has been deleted gives null. The tail sentinel has no successor, which ends the outer loop
    // before it.
    if (!block || !gpCXEngine || !block->hostInstance) return nullptr;
    for (CCXExt* e = gpCXEngine->FirstExt(); e && e->CXNextExt(); e = e->CXNextExt())
        for (CCXInstance* i = e->FirstInstance(); i; i = i->fNext)
            if (i == block->hostInstance) return i;
    return nullptr;
}

// The callbacks reach their owner through this; null means that the instance is gone, not yet
// listed, or has no owner.
CCXOwner* OwnerOf(const tCXParamBlock* block) {
    CCXInstance* instance = LiveInstance(block);
    return instance ? instance->GetOwner() : nullptr;
}

}  // namespace

int32_t TranslateCXError(int32_t code) {
    // Codes from kCXErrMemory to kCXErrSomeData map one to one onto the program's errors by a
    // fixed shift of 933. Codes outside that range share one general plug-in error.
    if (code >= kCXErrMemory && code <= kCXErrSomeData) return code - 933;
    return kErrPluginReported;
}

// An empty result means accepted. The owner must be root or the given user, and neither group nor
// others may write: mode 0644 passes, 0664 is refused for its group write bit. The same rules
// serve the folder and the files in it.
std::string PluginRefusal(const struct stat& st, uid_t uid, bool folder) {
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return folder ? "not a folder" : "not a regular file";
    if (st.st_uid != 0 && st.st_uid != uid) return "owned by another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by group or others";
    return {};
}

// ---------------------------------------------------------------------------
// The callbacks.

extern "C" {

void CXSendData(tCXParamBlock* block, int16_t kind, const void* bytes, int32_t length, int32_t value1,
                int32_t value2) {
    if (!block) return;
    CCXOwner* owner = OwnerOf(block);
    // The function returns nothing, so the extension finds the outcome in the block.
    block->result = owner ? owner->DoSendData(kind, bytes, length, value1, value2) : kCXErrBadData;
}

int32_t CXInviteChat(tCXParamBlock* block) {
    if (!block) return kCXErrBadData;
    CCXOwner* owner = OwnerOf(block);
    return block->result = owner ? owner->DoInviteChat() : kCXErrBadData;
}

int32_t CXKillInstance(tCXParamBlock* block) {
    if (!block) return kCXErrBadData;
    CCXOwner* owner = OwnerOf(block);
    if (!owner) return block->result = kCXErrBadData;
    // The extension's code is still running in this call, so the owner is only queued; deleting it
    // here could take the instance and the library from under the caller. CCXEngine::Idle does the
    // disposal.
    gpCXEngine->QueueOwnerForDeletion(owner);
    return block->result = 0;
}

int32_t CXSetBounds(tCXParamBlock* block, int16_t width, int16_t height) {
    if (!block) return kCXErrBadData;
    CCXOwner* owner = OwnerOf(block);
    return block->result = owner ? owner->DoSetBounds(width, height) : kCXErrBadData;
}

void CXIdle(tCXParamBlock*) {
    // Polling must not run into the off-screen drawing or the copying of a
    // form document's records it interrupted.
    if (gCXOffscreenDrawing > 0 || gInCopyRec > 0 || !gApp) return;
    gApp->Idle();
}

void CXDebugStr(tCXParamBlock*, const char* text) { TQprintf("%s\n", text ? text : ""); }

void CXDirectory(tCXParamBlock* block, int16_t kind) {
    if (!block) return;
    CCXOwner* owner = OwnerOf(block);
    // The result is 0 even without an owner: a directory request has no failure to report.
    // CXResume does the same.
    block->result = 0;
    if (owner) owner->DoDirectory(kind);
}

void CXResume(tCXParamBlock* block, const unsigned char* name, int16_t value) {
    if (!block) return;
    CCXOwner* owner = OwnerOf(block);
    block->result = 0;
    if (owner) owner->DoResume(name, value);
}

}  // extern "C"

// The order must match the fields of tJumpTable, as the entries are placed by position.
// CCXExt::CallExtension puts the table's address into the block before calling the entry.
const tJumpTable CXJumpTable = {CXSendData, CXInviteChat, CXKillInstance, CXSetBounds,
                                CXIdle,     CXDebugStr,   CXDirectory,    CXResume};

// ---------------------------------------------------------------------------
// Owners.

CCXOwner::~CCXOwner() {
    // After the instance is gone the owner is also taken out of the deletion queue, which would
    // otherwise keep a pointer to freed memory.
    DeleteInstance();
    if (gpCXEngine) gpCXEngine->ForgetOwner(this);
}

int CCXOwner::ICCXOwner(CCXInstance* instance, CCXPane* pane) {
    // Stores the pointers without disposing of an instance already held, so it is meant for an
    // owner that has none.
    fInstance = instance;
    fOwningPane = pane;
    return 0;
}

void CCXOwner::DeleteInstance() {
    CCXInstance* instance = fInstance;
    // Owner and pane let go of the instance before it is deleted, so a nested call finds nothing
    // left to delete and the pane does not draw with it.
    fInstance = nullptr;
    if (fOwningPane) fOwningPane->SetInstance(nullptr);
    if (!instance) return;
    instance->SetOwner(nullptr);
    delete instance;
}

int32_t CCXOwner::DoSendData(int16_t, const void*, int32_t, int32_t, int32_t) { return kCXErrBadData; }
int32_t CCXOwner::DoInviteChat() { return kCXErrBadData; }
int32_t CCXOwner::DoSetBounds(int16_t, int16_t) { return kCXErrBadData; }
// Default for owners that can go at once; CCXObject overrides it to delay its own deletion. The
// owner must not be used after this call.
void CCXOwner::DisposeOwner() { delete this; }

// ---------------------------------------------------------------------------
// Instances.

CCXInstance::CCXInstance(CCXExt* ext, int16_t kind, CCXOwner* owner, int32_t* error, int32_t expected,
                         int32_t expected2) {
    // Takes one use of the library for the instance's whole life; the destructor returns it. When
    // this fails, fExt is left unset and the destructor has nothing to undo.
    int32_t e = ext ? ext->EnableResource() : kCXErrBadData;
    if (e) {
        if (error) *error = e;
        return;
    }
    fExt = ext;
    fOwner = owner;
    tCXParamBlock block{};
    block.selector = kCXNewInstance;
    block.f.newInstance.serverVersion = gpCXEngine ? gpCXEngine->ServerVersion() : 0;
    block.f.newInstance.serverNumber = gpCXEngine ? gpCXEngine->ServerNumber() : 0;
    block.f.newInstance.kind = kind;
    block.f.newInstance.expected = expected;
    block.f.newInstance.expected2 = expected2;
    e = CallExtension(&block);
    // The extension's own data for this instance, handed back to it in each later block by
    // CallExtension.
    fData = block.instData;
    // Listed after the new-instance call, so callbacks made during that call find no live
    // instance. It is listed after an error too: the caller must then delete the instance, which
    // unlists it and returns the library use.
    fExt->IncrementInstanceList(this);
    if (error) *error = e;
}

CCXInstance::~CCXInstance() {
    if (!fExt) return;
    // Unlisted first, so callbacks during the dispose call no longer reach an owner. The library
    // use is returned last, since that may unload the code being called.
    fExt->DecrementInstanceList(this);
    tCXParamBlock block{};
    block.selector = kCXDisposeInstance;
    CallExtension(&block);
    fExt->DisableResource();
}

void CCXInstance::SetOwnersPane(CCXPane* pane) {
    if (fOwner) fOwner->SetOwningPane(pane);
}

int32_t CCXInstance::CallExtension(tCXParamBlock* block) {
    if (!fExt) return kCXErrBadData;
    // Fills in the identity of the instance, so callers set just the selector and its fields. A
    // changed instData is not copied back here.
    block->instData = fData;
    block->hostInstance = this;
    return fExt->CallExtension(block);
}

int32_t CCXInstance::HandlePart(int16_t type, int16_t index, const void* data, int32_t length, bool last) {
    tCXParamBlock block{};
    block.selector = kCXDataPartSel;
    block.f.part.type = type;
    block.f.part.index = index;
    // The bytes are passed by pointer without a copy and stay the caller's.
    block.f.part.bytes = static_cast<const uint8_t*>(data);
    block.f.part.length = length;
    block.f.part.last = last ? 1 : 0;
    return CallExtension(&block);
}

// ---------------------------------------------------------------------------
// Extensions.

CCXExt::~CCXExt() {
    // An extension whose initialisation failed has been unlinked already, so deleting it skips the
    // close call.
    if (!IsLinked()) return;
    // The owners go first; each takes its instance with it.
    while (CCXInstance* instance = fFirstInstance) {
        CCXOwner* owner = instance->GetOwner();
        if (owner && owner->GetInstance() == instance) {
            // Leaves the deletion queue first, so that the owner is not disposed of a second time
            // by the next idle pass.
            if (gpCXEngine) gpCXEngine->ForgetOwner(owner);
            // Deletes the owner, or at least its instance.
            owner->DisposeOwner();
        }
        // The list is read again, because disposing of the owner has normally removed the
        // instance. If it is still at the head it is deleted here, so each round takes one off and
        // the loop ends.
        if (fFirstInstance == instance) {
            instance->SetOwner(nullptr);
            delete instance;
        }
    }
    // With no instances left the library may be unloaded, so it is loaded again for the close
    // call. If that fails, the call is skipped and the extension is still unlinked.
    if (EnableResource() == 0) {
        tCXParamBlock block{};
        block.selector = kCXClose;
        CallExtension(&block);
        DisableResource();
    }
    Unlink();
}

void CCXExt::IDLList(CCXExt* previous, CCXExt* next) {
    // Inserts this node between two neighbours and makes them point back to it. With two nulls it
    // just clears the node's own links, as the engine does with its sentinels at the end.
    fPrevious = previous;
    fNext = next;
    if (previous) previous->fNext = this;
    if (next) next->fPrevious = this;
}

void CCXExt::Unlink() {
    if (fPrevious) fPrevious->fNext = fNext;
    if (fNext) fNext->fPrevious = fPrevious;
    fPrevious = fNext = nullptr;
}

int CCXExt::ICXExt(const std::string& folder, const std::string& file, CCXExt* previous, CCXExt* next,
                   int32_t command) {
    if (!previous || !next) return kCXErrBadData;
    // Linked before initialisation and unlinked on failure, so the caller can simply delete a
    // failed extension.
    IDLList(previous, next);
    fFolder = folder;
    fFile = file;
    fCommand = command;
    const int e = CXExtInit();
    if (e) Unlink();
    return e;
}

int CCXExt::ICXBuiltIn(tCXEntry entry, CCXExt* previous, CCXExt* next, int32_t command) {
    if (!previous || !next) return kCXErrBadData;
    IDLList(previous, next);
    fEntry = entry;
    // Marks an entry compiled into the program: EnableResource then only counts, and
    // DisableResource has no library to close.
    fBuiltIn = 1;
    fCommand = command;
    const int e = CXExtInit();
    if (e) Unlink();
    return e;
}

int CCXExt::CXExtInit() {
    tCXParamBlock block{};
    block.selector = kCXInit;
    block.f.init.in1 = kCXInitValue;
    block.f.init.in2 = kCXInitValue;
    if (int e = EnableResource()) return e;
    int e = CallExtension(&block);
    // An extension made for a newer interface than this host knows is refused even though it
    // reported success.
    if (e == 0 && block.f.init.version > kCXNewestVersion) e = kCXErrBadData;
    if (e == 0) {
        fExtData = block.extData;
        fDescriptor = block.f.init;
        // These pointers lead into the library's memory, which may be unmapped below; they are set
        // again once the contents have been copied.
        fDescriptor.pattern = nullptr;
        fDescriptor.menuName = nullptr;
        // The name and the pattern are copied: the library may go.
        if (const unsigned char* name = block.f.init.menuName) {
            // The name is a length byte plus characters, and both are copied: a name of 4
            // characters takes 5 bytes.
            fMenuName.assign(name, name + 1 + name[0]);
            fDescriptor.menuName = fMenuName.data();
            if ((fDescriptor.kind & kCXKindMenuItem) && gMenuBar)
                gMenuBar->AppendMenuItem(fMenuName.data(), fCommand, kCmdExtensionMenu);
        }
        if (block.f.init.pattern && block.f.init.patternLength > 0) {
            fPattern.assign(block.f.init.pattern, block.f.init.pattern + block.f.init.patternLength);
            fDescriptor.pattern = fPattern.data();
        } else {
            // Length and pointer agree again: a missing pattern or a length of 0 or less becomes
            // no pattern.
            fDescriptor.patternLength = 0;
        }
    }
    // A plug-in is unloaded again after initialisation and comes back when something uses it. Its
    // extData is handed over in later calls, so it must not point into the library's own static
    // memory.
    DisableResource();
    return e;
}

std::string CCXExt::MenuName() const {
    if (fMenuName.empty()) return {};
    return std::string(reinterpret_cast<const char*>(fMenuName.data() + 1), fMenuName[0]);
}

bool CCXExt::PatternMatches(const uint8_t* data, int32_t length) const {
    // Compares only as many bytes as both sides have. A pattern A?C accepts ABC, and also the two
    // bytes AB; an empty pattern accepts everything. A negative length counts as 0.
    const auto n = static_cast<size_t>(std::min<int32_t>(static_cast<int32_t>(fPattern.size()), std::max(length, 0)));
    for (size_t i = 0; i < n; ++i)
        if (fPattern[i] != '?' && fPattern[i] != data[i]) return false;
    return true;
}

int32_t CCXExt::CallExtension(tCXParamBlock* block) {
    // No entry means that the library is not loaded, so callers must hold a use from
    // EnableResource around the call.
    if (!fEntry) return kCXErrCannotLoad;
    block->extData = fExtData;
    block->platform = &CXPlatformData;
    block->jumpTable = &CXJumpTable;
    fEntry(block);
    return block->result;
}

int CCXExt::EnableResource() {
    // Uses nest. An instance holds one; a CXMatch meanwhile raises the count to 2 and lowers it to
    // 1, and the library stays loaded.
    if (fUseCount > 0) {
        ++fUseCount;
        return 0;
    }
    if (fBuiltIn) {
        fUseCount = 1;
        return 0;
    }
    tCXEntry entry = nullptr;
    void* library = LoadPlugin(fFolder, fFile, &entry);
    if (!library) return kCXErrCannotLoad;
    fLibrary = library;
    fEntry = entry;
    fUseCount = 1;
    return 0;
}

void CCXExt::DisableResource() {
    if (fUseCount > 0) --fUseCount;
    // The last use closes the library. The entry is cleared with it, as its address is no longer
    // valid.
    if (fUseCount == 0 && !fBuiltIn && fLibrary) {
        dlclose(fLibrary);
        fLibrary = nullptr;
        fEntry = nullptr;
    }
}

int32_t CCXExt::CXMatch(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name,
                        int16_t kindMask) {
    // An extension that cannot be loaded has no score (its error is no score either).
    if (EnableResource() != 0) return -1;
    static const unsigned char kNoName[1] = {0};
    tCXParamBlock block{};
    block.selector = kCXMatchData;
    block.f.match.data = data;
    const int32_t wanted = fDescriptor.wanted;
    // The extension is told of no more bytes than it asked for in its descriptor: 100 bytes with
    // 32 wanted give 32. A negative length gives 0.
    block.f.match.count = std::max(0, std::min(length, wanted));
    block.f.match.fileType = fileType;
    block.f.match.name = name ? name : kNoName;
    // The match state goes in with each call and is taken back after a successful one, so the
    // extension can keep it from one match to the next although its library may be unloaded in
    // between.
    std::memcpy(block.f.match.matchState, fDescriptor.matchState, sizeof block.f.match.matchState);
    block.f.match.kindMask = kindMask;
    const int32_t e = CallExtension(&block);
    int32_t score = -1;
    if (e == 0) {
        std::memcpy(fDescriptor.matchState, block.f.match.matchState, sizeof fDescriptor.matchState);
        score = block.f.match.score;
    }
    DisableResource();
    return score;
}

void CCXExt::IncrementInstanceList(CCXInstance* instance) {
    // New instances go to the front of the list.
    instance->fNext = fFirstInstance;
    fFirstInstance = instance;
}

void CCXExt::DecrementInstanceList(CCXInstance* instance) {
    // Walks the addresses of the links, so removing the first instance needs no special case. An
    // instance that is not listed changes nothing.
    for (CCXInstance** p = &fFirstInstance; *p; p = &(*p)->fNext)
        if (*p == instance) {
            *p = instance->fNext;
            instance->fNext = nullptr;
            return;
        }
}

void CCXExt::Idle() {
    if (!(fDescriptor.flags & kCXFlagIdle)) return;
    tCXParamBlock block{};
    for (CCXInstance* i = fFirstInstance; i;) {
        // Read before the call: if the call removes this instance, its fNext is cleared and the
        // walk would stop short.
        CCXInstance* next = i->fNext;
        block.selector = kCXIdle;
        i->CallExtension(&block);
        i = next;
    }
}

// ---------------------------------------------------------------------------
// The engine.

CCXEngine::~CCXEngine() {
    // The registry holds pointers to the command records, so they are withdrawn before anything
    // else is torn down.
    UnregisterChatCommands();
    // The sentinels are linked in ICXEngine, so there is a list to empty only after that. Each
    // deleted extension unlinks itself, which moves the next one up behind the head.
    if (fBuilt) {
        while (fHead.CXNextExt() && fHead.CXNextExt() != &fTail) delete fHead.CXNextExt();
    }
    fHead.IDLList(nullptr, nullptr);
    fTail.IDLList(nullptr, nullptr);
    ClearImageList();
    // Cleared after the extensions are gone, as their destructors still use the engine to forget
    // owners. An engine that failed to start has already been replaced here and leaves the pointer
    // alone.
    if (gpCXEngine == this) {
        gpCXEngine = nullptr;
        gCreateImageProcPtr = nullptr;
    }
}

int CCXEngine::ICXEngine(const std::vector<std::string>& folders) {
    CXPlatformData = tCXPlatformData{};
    CXPlatformData.instance = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    fHead.IDLList(nullptr, &fTail);
    fBuilt = true;
    // The engine is the program's from here on: instances ask it for the server.
    CCXEngine* previous = gpCXEngine;
    gpCXEngine = this;
    int result = 0;
    const struct {
        tCXEntry entry;
        int32_t command;
    } builtIns[] = {{CXPictMain, kPictCommand}, {CXPNGMain, kPngCommand}};
    for (const auto& b : builtIns) {
        auto* ext = new (std::nothrow) CCXExt;
        if (!ext) {
            result = kCXErrMemory;
            break;
        }
        // Each extension goes in directly behind the head, so the list runs from the last loaded
        // to the first. One that fails is dropped and startup goes on; only lack of memory ends
        // it.
        if (ext->ICXBuiltIn(b.entry, &fHead, fHead.CXNextExt(), b.command) != 0) delete ext;
    }
    std::string pluginFolder;
    for (const std::string& f : folders) {
        struct stat st {};
        const std::string candidate = f + "/" + kPluginFolderName;
        // The first data folder that has an entry of this name decides. If that entry is refused
        // below, the later folders are not tried. lstat looks at a link itself, not at its target.
        if (lstat(candidate.c_str(), &st) == 0) {
            pluginFolder = candidate;
            break;
        }
    }
    std::vector<std::string> names;
    if (result == 0 && !pluginFolder.empty()) {
        struct stat st {};
        const std::string why =
            lstat(pluginFolder.c_str(), &st) == 0 ? PluginRefusal(st, getuid(), true) : std::string("unreadable");
        if (!why.empty()) {
            TQprintf("CXEngine::Refused extension folder %s: %s\n", pluginFolder.c_str(), why.c_str());
            pluginFolder.clear();
        } else if (DIR* dir = opendir(pluginFolder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
            // The folder's entries in the order of their names.
            std::sort(names.begin(), names.end());
        } else {
            pluginFolder.clear();
        }
    }
    if (pluginFolder.empty() && result == 0) TQprintf("CXEngine::Could not find extension folder\n");
    fPluginFolder = pluginFolder;
    int32_t command = kPngCommand + 1;
    for (const std::string& name : names) {
        // The number is taken before the name is checked, so a refused file still uses one up:
        // with three files and the second refused, the third keeps 10005.
        const int32_t number = command++;
        if (static_cast<int>(name.size()) > kFileNameMax) {
            // It is not loaded under a cut name either.
            TQprintf("CXEngine::Refused plug-in %s: its name is longer than %d characters\n", name.c_str(),
                     kFileNameMax);
            continue;
        }
        auto* ext = new (std::nothrow) CCXExt;
        if (!ext) {
            result = kCXErrMemory;
            break;
        }
        if (ext->ICXExt(pluginFolder, name, &fHead, fHead.CXNextExt(), number) != 0) delete ext;
    }
    if (result != 0) {
        // The pointer goes back before the caller deletes the failed engine.
        gpCXEngine = previous;
        return result;
    }
    gCreateImageProcPtr = CXEngineCreateImage;
    RegisterChatCommands();
    return 0;
}

CCXExt* CCXEngine::FirstExt() const {
    CCXExt* first = fHead.CXNextExt();
    // Gives null for an empty list, so callers do not take the tail sentinel for an extension.
    return first == &fTail ? nullptr : first;
}

void CCXEngine::Idle() {
    while (!fDoomed.empty()) {
        CCXOwner* owner = fDoomed.front();
        // Taken off the queue before disposal, because the owner may be deleted by it and its
        // destructor edits the same queue. The loop also handles owners queued in the meantime.
        fDoomed.pop_front();
        owner->DisposeOwner();
    }
    for (CCXExt* e = FirstExt(); e && e != &fTail; e = e->CXNextExt()) e->Idle();
}

void CCXEngine::QueueOwnerForDeletion(CCXOwner* owner) {
    // An owner is queued once however often the extension asks, so it is not disposed of twice.
    if (owner && std::find(fDoomed.begin(), fDoomed.end(), owner) == fDoomed.end()) fDoomed.push_back(owner);
}

void CCXEngine::ForgetOwner(CCXOwner* owner) { fDoomed.erase(std::remove(fDoomed.begin(), fDoomed.end(), owner), fDoomed.end()); }

void CCXEngine::SetLoginReply(const tLoginReply* reply) {
    // A copy: the connection may go before the next login.
    if (reply)
        fLoginReply.assign(reply->bytes, reply->bytes + sizeof reply->bytes);
    else
        fLoginReply.clear();
}

int32_t CCXEngine::ServerVersion() const {
    // Both values are 0 as long as no login reply is stored.
    return fLoginReply.empty() ? 0 : HostGet16(fLoginReply.data() + kReplyVersionAt);
}

int32_t CCXEngine::ServerNumber() const {
    return fLoginReply.empty() ? 0 : HostGet32(fLoginReply.data() + kReplyServerNumberAt);
}

CCXExt* CCXEngine::FindBestViewer(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name,
                                  int16_t kindMask) {
    CCXExt* best = nullptr;
    // Starting from 0 means that scores of 0 and -1 do not win. On equal scores the earlier one in
    // the list stays: of 5, 8 and 8 the second is chosen. As the list runs backwards, that is the
    // one loaded later.
    int32_t bestScore = 0;
    for (CCXExt* e = FirstExt(); e && e != &fTail; e = e->CXNextExt()) {
        const tCXDescriptor& d = e->Descriptor();
        if (!(d.kind & kindMask)) continue;
        // Either the pattern or the file type is enough to be asked. These cheap tests come first
        // because CXMatch may have to load the library.
        if (!e->PatternMatches(data, length) && d.fileType != fileType) continue;
        const int32_t score = e->CXMatch(data, length, fileType, name, kindMask);
        if (score > bestScore) {
            bestScore = score;
            best = e;
        }
    }
    return best;
}

int CCXEngine::DoCommand(CCXInstance* instance, long command) {
    if (!instance) return 1;
    tCXParamBlock block{};
    block.selector = kCXCommandSel;
    block.f.command.command = static_cast<int32_t>(command);
    // Turns the result round: the extension's 0 for success becomes 1, and an error becomes 0.
    return instance->CallExtension(&block) == 0 ? 1 : 0;
}

int32_t CCXEngine::DoClick(CCXInstance* instance, POINT where, int32_t modifiers) {
    if (!instance || !instance->GetExt() || !(instance->GetExt()->Descriptor().flags & kCXFlagClicks))
        return kCXErrBadData;
    tCXParamBlock block{};
    block.selector = kCXEventSel;
    block.f.event.kind = kCXClick;
    // The point is passed as vertical, then horizontal, each cut to 16 bits.
    block.f.event.u.click.v = static_cast<int16_t>(where.y);
    block.f.event.u.click.h = static_cast<int16_t>(where.x);
    block.f.event.u.click.modifiers = modifiers;
    block.f.event.dc = gDC;
    return instance->CallExtension(&block);
}

int32_t CCXEngine::DoKeyDown(CCXInstance* instance, int16_t character, int16_t keyCode) {
    if (!instance || !instance->GetExt() || !(instance->GetExt()->Descriptor().flags & kCXFlagKeys))
        return kCXErrBadData;
    tCXParamBlock block{};
    block.selector = kCXEventSel;
    block.f.event.kind = kCXKey;
    // Just the low byte is passed on: 0x0141 becomes 0x41.
    block.f.event.u.key.character = static_cast<uint8_t>(character);
    block.f.event.u.key.keyCode = static_cast<uint8_t>(keyCode);
    block.f.event.dc = gDC;
    return instance->CallExtension(&block);
}

int32_t CCXEngine::DoDraw(CCXInstance* instance, const RECT* update, const RECT* dest) {
    if (!instance || !update || !dest) return kCXErrBadData;
    tCXParamBlock block{};
    block.selector = kCXDrawSel;
    // Both rectangles are copied as four 32-bit values in the order left, top, right, bottom.
    const int32_t d[4] = {dest->left, dest->top, dest->right, dest->bottom};
    const int32_t u[4] = {update->left, update->top, update->right, update->bottom};
    std::memcpy(block.f.draw.dest, d, sizeof d);
    std::memcpy(block.f.draw.update, u, sizeof u);
    block.f.draw.dc = gDC;
    const int32_t e = instance->CallExtension(&block);
    if (e) SuperReportError(kErrDisplayData, kErrPluginReported, nullptr);
    return e;
}

int32_t CCXEngine::DoGetBounds(CCXInstance* instance, int16_t* width, int16_t* height) {
    if (!instance || !instance->GetExt()) return -1;
    tCXParamBlock block{};
    block.selector = kCXGetBounds;
    const int32_t e = instance->CallExtension(&block);
    // A failed call gives a size of 0 by 0. Without an instance the function has returned earlier
    // and left the outputs as they were.
    if (width) *width = e ? 0 : block.f.bounds.width;
    if (height) *height = e ? 0 : block.f.bounds.height;
    return e;
}

CCXExt* CCXEngine::SelectChatExt(int16_t code) const {
    // If two extensions share a chat code, the one loaded later is found, as it is nearer to the
    // head.
    for (CCXExt* e = FirstExt(); e && e != &fTail; e = e->CXNextExt())
        if (e->Descriptor().chatCode == code) return e;
    return nullptr;
}

int32_t CCXEngine::CmdToExtCode(long command) const {
    // The extension menu's own command gives 0, an extension's command its chat code, and others
    // -1. On a server too old for extension chats, or before login, an extension's command also
    // gives -1.
    if (command == kCmdExtensionMenu) return 0;
    for (CCXExt* e = FirstExt(); e && e != &fTail; e = e->CXNextExt())
        if (e->Command() == command) return ServerVersion() >= kFirstExtensionChatServer ? e->Descriptor().chatCode : -1;
    return -1;
}

bool CCXEngine::ValidExtCode(int16_t code) const {
    // Codes 0 and 1 are valid without an extension.
    if (code == 0 || code == 1) return true;
    return SelectChatExt(code) != nullptr;
}

void CCXEngine::GetAllChatCodes(int16_t* codes, int* count) const {
    // The count works both ways: the room in the array comes in, the number written goes out. A
    // null count means no room, so nothing is written.
    const int capacity = count ? *count : 0;
    int n = 0;
    for (CCXExt* e = FirstExt(); e && e != &fTail && n < capacity; e = e->CXNextExt())
        if (e->Descriptor().kind == kCXKindChat) codes[n++] = e->Descriptor().chatCode;
    if (count) *count = n;
}

// The New Chat commands of the chat extensions reach the connection through
// its chat registry, whose codes the connection also tells the server after
// each login.
namespace {
struct tChatCommand {
    long command;
    tChatExtension extension;
    std::string name;
};
// A list, because the registry keeps pointers into its elements, and a list does not move them
// when others are added or removed.
std::list<tChatCommand> gChatCommands;
}  // namespace

void CCXEngine::RegisterChatCommands() {
    UnregisterChatCommands();
    auto add = [this](long command, int16_t code, const std::string& name) {
        gChatCommands.push_back({command, {code, nullptr}, name});
        tChatCommand& c = gChatCommands.back();
        // Set once the record is in its final place, so that it points to the record's own copy of
        // the name; the argument's text does not outlive the call.
        c.extension.name = c.name.c_str();
        if (ClientRegistries().chatExtensions.Register(command, &c.extension))
            fChatCommands.push_back(command);
        else
            gChatCommands.pop_back();
    };
    for (CCXExt* e = FirstExt(); e && e != &fTail; e = e->CXNextExt())
        if (e->Descriptor().kind == kCXKindChat) add(e->Command(), e->Descriptor().chatCode, e->MenuName());
}

void CCXEngine::UnregisterChatCommands() {
    for (long command : fChatCommands) {
        // Withdrawn from the registry before the record that it points to is erased. Only commands
        // that the registry accepted are in fChatCommands.
        ClientRegistries().chatExtensions.Remove(command);
        gChatCommands.erase(std::remove_if(gChatCommands.begin(), gChatCommands.end(),
                                           [command](const tChatCommand& c) { return c.command == command; }),
                            gChatCommands.end());
    }
    fChatCommands.clear();
}

// ---------------------------------------------------------------------------
// The program's engine.

namespace {

void StartEngine() {
    if (gpCXEngine) return;
    auto* engine = new (std::nothrow) CCXEngine;
    if (!engine) return;
    // ICXEngine makes the engine the program's by itself; on failure it has undone that, so the
    // engine can be deleted here.
    if (engine->ICXEngine(QvDataFolders()) != 0) {
        delete engine;
        return;
    }
    engine->SetLoginReply(nullptr);
}

void IdleEngine() {
    if (gpCXEngine) gpCXEngine->Idle();
}

void EngineLoggedIn(CQVConnObject* conn) {
    // Stores the reply anew at each login, so that version and number follow the current server.
    if (gpCXEngine && conn) gpCXEngine->SetLoginReply(conn->GetLoginReplyPtr());
}

// The destructor resets the pointer, so a later idle or login call finds no engine and does
// nothing.
void EndEngine() { delete gpCXEngine; }

// The order is start, idle, logged in and end; the service table calls the engine through these
// four functions.
const tAppService kExtensionHost = {StartEngine, IdleEngine, EngineLoggedIn, EndEngine};
constexpr int kExtensionHostService = 9;

}  // namespace

bool RegisterExtensionHost() { return ClientRegistries().appServices.Register(kExtensionHostService, &kExtensionHost); }
