// The extension host: the engine that keeps the program's extensions (the two
// built-in picture viewers and the plug-in libraries of the "Plugins" folder),
// loads a library only while it is in use, chooses the extension that shows
// a piece of data best, and runs the instances that extensions make for chats,
// blob fields and off-screen pictures. Every call goes through one parameter
// block (objects/extensionblock.h).
//
// A plug-in library is loaded only when it is a regular ".so" file (not a
// symbolic link) owned by root or the user and writable by nobody else, in a
// "Plugins" folder protected the same way, and only when it declares the
// block layout this program speaks; each load and each refusal, with its
// reason, goes to the debug log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/tqtypes.h"
#include "objects/extensionblock.h"
#include "platform/wingdi.h"

class CCXExt;
class CCXInstance;
class CCXPane;
class CCachedImage;
class CImage;
struct tLoginReply;

// The program error an extension's error code is shown as: 5000-5009 become
// 4067-4076, anything else 4065.
int32_t TranslateCXError(int32_t code);

// Program errors of the extension host.
inline constexpr int32_t kErrDisplayData = 4064;
inline constexpr int32_t kErrPluginReported = 4065;
inline constexpr int32_t kErrNoPlugin = 4066;
inline constexpr int32_t kErrNoSuchChatPlugin = 4062;
inline constexpr int32_t kErrImageNotCreated = 4083;
inline constexpr int32_t kErrCopyMemory = 4060;
// The submenu of the extensions' items and the program's own chat.
inline constexpr int32_t kCmdExtensionMenu = 10000;
inline constexpr int32_t kFirstExtensionCommand = 10001;
// Servers of this version and later run chats of extensions.
inline constexpr int kFirstExtensionChatServer = 3340;

// The host side of one instance: a chat or a blob field. Owns its instance.
class CCXOwner {
public:
    CCXOwner() = default;
    // Takes the instance away from its owner first, so that its dispose call
    // cannot call back here, and stops the pane that shows it.
    virtual ~CCXOwner();
    CCXOwner(const CCXOwner&) = delete;
    CCXOwner& operator=(const CCXOwner&) = delete;

    virtual int ICCXOwner(CCXInstance* instance, CCXPane* pane);
    virtual int32_t DoSendData(int16_t kind, const void* bytes, int32_t length, int32_t value1, int32_t value2);
    virtual int32_t DoInviteChat();
    virtual void DoDirectory(int16_t kind) {}
    virtual void DoResume(ConstStringPtr name, int16_t value) {}
    virtual int32_t DoSetBounds(int16_t width, int16_t height);
    virtual bool IsaCCXObject() const { return false; }
    // Called when the owner's deletion comes due (a kill by its extension, or
    // the extension going): deletes the owner; an owner that other objects
    // hold (a field of a form) lets go of its instance instead.
    virtual void DisposeOwner();

    void SetOwningPane(CCXPane* pane) { fOwningPane = pane; }
    CCXPane* GetOwningPane() const { return fOwningPane; }
    CCXInstance* GetInstance() const { return fInstance; }
    void SetInstance(CCXInstance* instance) { fInstance = instance; }
    // Deletes the instance (its owner cleared first) and forgets it.
    void DeleteInstance();

protected:
    CCXInstance* fInstance = nullptr;
    CCXPane* fOwningPane = nullptr;
};

// One running instance of an extension.
class CCXInstance {
public:
    // Takes a use of the extension and asks it for a new instance of the kind;
    // *error gets the construction's result (the caller deletes the instance
    // when it is not 0).
    CCXInstance(CCXExt* ext, int16_t kind, CCXOwner* owner, int32_t* error, int32_t expected, int32_t expected2);
    ~CCXInstance();
    CCXInstance(const CCXInstance&) = delete;
    CCXInstance& operator=(const CCXInstance&) = delete;

    CCXExt* GetExt() const { return fExt; }
    CCXOwner* GetOwner() const { return fOwner; }
    void SetOwner(CCXOwner* owner) { fOwner = owner; }
    void SetOwnersPane(CCXPane* pane);
    // Fills the instance fields of the block and calls the extension.
    int32_t CallExtension(tCXParamBlock* block);
    // Selector 5 with one part.
    int32_t HandlePart(int16_t type, int16_t index, const void* data, int32_t length, bool last);

    CCXInstance* fNext = nullptr;

private:
    uint64_t fData = 0;
    CCXExt* fExt = nullptr;
    CCXOwner* fOwner = nullptr;
};

// One extension: built in, or a library of the "Plugins" folder.
class CCXExt {
public:
    CCXExt() = default;
    // Asks the owners of its instances to go, closes the extension and leaves
    // the list.
    ~CCXExt();
    CCXExt(const CCXExt&) = delete;
    CCXExt& operator=(const CCXExt&) = delete;

    // A library of the plug-in folder by its file name; 5005 without both
    // neighbours, else the result of the initialisation.
    int ICXExt(const std::string& folder, const std::string& file, CCXExt* previous, CCXExt* next, int32_t command);
    // A built-in extension with its entry.
    int ICXBuiltIn(tCXEntry entry, CCXExt* previous, CCXExt* next, int32_t command);
    void IDLList(CCXExt* previous, CCXExt* next);
    int CXExtInit();
    // The score of the data for this extension, -1 when it cannot say.
    int32_t CXMatch(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name, int16_t kindMask);
    int32_t CallExtension(tCXParamBlock* block);
    // Takes and gives back a use: the library is loaded while it has any.
    int EnableResource();
    void DisableResource();
    CCXExt* CXNextExt() const { return fNext; }
    CCXExt* CXPrevExt() const { return fPrevious; }
    void IncrementInstanceList(CCXInstance* instance);
    void DecrementInstanceList(CCXInstance* instance);
    void Idle();

    const tCXDescriptor& Descriptor() const { return fDescriptor; }
    int32_t Command() const { return fCommand; }
    int16_t UseCount() const { return fUseCount; }
    bool IsBuiltIn() const { return fBuiltIn != 0; }
    bool IsLoaded() const { return fLibrary != nullptr; }
    const std::string& FileName() const { return fFile; }
    // The menu name's characters; empty without one.
    std::string MenuName() const;
    // Whether the pattern matches the data's leading bytes.
    bool PatternMatches(const uint8_t* data, int32_t length) const;
    CCXInstance* FirstInstance() const { return fFirstInstance; }
    bool IsLinked() const { return fNext && fPrevious; }

private:
    void Unlink();

    void* fLibrary = nullptr;
    tCXDescriptor fDescriptor{};
    uint64_t fExtData = 0;
    int16_t fUseCount = 0;
    int32_t fCommand = 0;
    CCXExt* fNext = nullptr;
    CCXExt* fPrevious = nullptr;
    tCXEntry fEntry = nullptr;
    int32_t fBuiltIn = 0;
    std::string fFolder;
    std::string fFile;
    std::vector<uint8_t> fPattern;
    std::vector<unsigned char> fMenuName;
    CCXInstance* fFirstInstance = nullptr;
};

// Why a plug-in file or folder cannot be trusted: empty when it can. `st` is
// what lstat or fstat gave, `uid` the program's user.
std::string PluginRefusal(const struct stat& st, uid_t uid, bool folder);

class CCXEngine {
public:
    CCXEngine() = default;
    // Deletes every extension (their instances' owners first), then the
    // cached pictures.
    ~CCXEngine();
    CCXEngine(const CCXEngine&) = delete;
    CCXEngine& operator=(const CCXEngine&) = delete;

    // Builds the list: the built-in viewers, then each entry of the first
    // "Plugins" folder found in the folders given (native paths). 0, or 5000.
    int ICXEngine(const std::vector<std::string>& folders);
    // Deletes the owners queued for deletion, then gives idle time to the
    // instances of extensions that want it.
    void Idle();

    CCXExt* FirstExt() const;
    CCXExt* FindBestViewer(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name,
                           int16_t kindMask);
    // 1 when the extension answered 0 (also without an instance to call).
    int DoCommand(CCXInstance* instance, long command);
    int32_t DoClick(CCXInstance* instance, POINT where, int32_t modifiers);
    int32_t DoKeyDown(CCXInstance* instance, int16_t character, int16_t keyCode);
    int32_t DoDraw(CCXInstance* instance, const RECT* update, const RECT* dest);
    int32_t DoGetBounds(CCXInstance* instance, int16_t* width, int16_t* height);

    CCXExt* SelectChatExt(int16_t code) const;
    int32_t CmdToExtCode(long command) const;
    bool ValidExtCode(int16_t code) const;
    void GetAllChatCodes(int16_t* codes, int* count) const;

    // Queues an owner for deletion on the next idle pass; each queued owner
    // is deleted once, however many are queued before the pass.
    void QueueOwnerForDeletion(CCXOwner* owner);
    // Forgets a queued owner that went some other way.
    void ForgetOwner(CCXOwner* owner);
    size_t QueuedOwners() const { return fDoomed.size(); }

    // The login reply of the connection whose settings are current (not
    // owned); none clears it.
    void SetLoginReply(const tLoginReply* reply);
    int32_t ServerVersion() const;
    int32_t ServerNumber() const;

    // ---- The picture cache (objects/imagecache.cpp) ----
    CImage* MakeImage(ConstStringPtr name, int option);
    CImage* MakeImage(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name);
    void ReleaseImage(CImage** image);
    void ClearImageCache();
    void ClearImageList();
    void PurgeImagesFromFileLists();
    CCachedImage* FirstCachedImage() const { return fFirstImage; }

    // The folder the plug-ins came from (native); empty without one.
    const std::string& PluginFolder() const { return fPluginFolder; }

private:
    CImage* DrawWithExtension(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name,
                              int32_t* error);
    void RegisterChatCommands();
    void UnregisterChatCommands();

    CCXExt fHead;
    CCXExt fTail;
    std::deque<CCXOwner*> fDoomed;
    std::vector<uint8_t> fLoginReply;
    CCachedImage* fFirstImage = nullptr;
    std::string fPluginFolder;
    std::vector<long> fChatCommands;
    bool fBuilt = false;
};

extern CCXEngine* gpCXEngine;
// The callback table and the platform record every block carries.
extern const tJumpTable CXJumpTable;
extern tCXPlatformData CXPlatformData;
// Raised while the host draws an extension off-screen: CXIdle then does
// nothing.
extern int gCXOffscreenDrawing;
// Raised while a form document hands the records of its data to its fields:
// CXIdle then does nothing either, so that polling cannot run into the
// half-copied form.
extern int gInCopyRec;
class CCopyingRecords {
public:
    CCopyingRecords() { ++gInCopyRec; }
    ~CCopyingRecords() { --gInCopyRec; }
    CCopyingRecords(const CCopyingRecords&) = delete;
    CCopyingRecords& operator=(const CCopyingRecords&) = delete;
};

// The engine's share of rebuilding the pictures (command 287): every cached
// picture goes; and of a memory purge: the folder lists drop their pictures
// and the cached pictures nobody holds go. Nothing without an engine.
void ClearEngineImages();
void PurgeEngineImages();

// Starts, runs and ends the program's engine with the application
// (registered with the client core by RegisterExtensionHost).
bool RegisterExtensionHost();

// The callbacks, exported by name for extensions that call them directly.
extern "C" {
void CXSendData(tCXParamBlock* block, int16_t kind, const void* bytes, int32_t length, int32_t value1,
                int32_t value2);
int32_t CXInviteChat(tCXParamBlock* block);
int32_t CXKillInstance(tCXParamBlock* block);
int32_t CXSetBounds(tCXParamBlock* block, int16_t width, int16_t height);
void CXIdle(tCXParamBlock* block);
void CXDebugStr(tCXParamBlock* block, const char* text);
void CXDirectory(tCXParamBlock* block, int16_t kind);
void CXResume(tCXParamBlock* block, const unsigned char* name, int16_t value);
}
