// The registries through which the client core reaches the subsystems above it
// (folder views, object windows, transfers, the editor) without naming them:
// each subsystem fills them from its own register function, which the program
// calls at start-up (app/registration.cpp), and the core looks up what an open
// reply, a form, a command or a piece of data needs.
//
// A key registers once: a second registration of a key is refused and the first
// entry stays, so two subsystems can never silently take each other's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class CConnPrefsServObj;
class CForm;
class CQVConnObject;
class CQVServObject;
union tReplyData;

// Tells the debug console that a registration was refused.
void ReportRegistryRefusal(const char* what);

// A map from key to a non-null function, each key registered at most once.
// `what` names the registry in the debug console's refusal message.
template <class Key, class Value>
class TRegistry {
public:
    explicit TRegistry(const char* what) : fWhat(what) {}

    // True when added; false (nothing replaced) for a null value or a key
    // already registered.
    bool Register(const Key& key, Value value) {
        if (value == nullptr || !fEntries.emplace(key, value).second) {
            ReportRegistryRefusal(fWhat);
            return false;
        }
        return true;
    }
    // The entry of the key; null when none.
    Value Find(const Key& key) const {
        auto it = fEntries.find(key);
        return it == fEntries.end() ? nullptr : it->second;
    }
    size_t Count() const { return fEntries.size(); }
    // Takes the key's entry out; false when there was none.
    bool Remove(const Key& key) { return fEntries.erase(key) != 0; }
    template <class F>
    void ForEach(F f) const {
        for (const auto& [key, value] : fEntries) f(key, value);
    }

private:
    const char* fWhat;
    std::map<Key, Value> fEntries;
};

// Makes the client object for an open reply of one object type (the reply's
// type byte); the maker may look at the reply to choose among its classes.
// Null when it declines (out of memory, or a variant it does not make).
using tObjectMaker = CQVServObject* (*)(CQVConnObject* conn, const tReplyData* reply);

// A form is named by its kind (the template's resource type, 'QVft', 'QVuf' or
// 'QVfs') and its id; kAnyFormID registers a maker for every form of a kind.
struct tFormKey {
    uint32_t kind;
    int32_t id;
    bool operator<(const tFormKey& other) const { return std::tie(kind, id) < std::tie(other.kind, other.id); }
};
inline constexpr int32_t kAnyFormID = -1;
using tFormMaker = CQVServObject* (*)(CQVConnObject* conn, uint32_t kind, int32_t formId);

// Runs a menu command for a connection (null when none is current); true when
// the command was handled.
using tCommandHandler = bool (*)(CQVConnObject* conn, long command);

// Opens a viewer for data of one type (a clipboard or file type); null when it
// cannot.
using tViewerMaker = CQVServObject* (*)(CQVConnObject* conn, uint32_t dataType, const void* data, int32_t length);

class CFormRegistry : public TRegistry<tFormKey, tFormMaker> {
public:
    CFormRegistry() : TRegistry("form") {}
    // The maker of this very form, else the one for every form of its kind.
    tFormMaker FindForm(uint32_t kind, int32_t formId) const {
        if (tFormMaker exact = Find({kind, formId})) return exact;
        return Find({kind, kAnyFormID});
    }
};

// Makes a new message on the connection filled from a "mailto:" text (the
// text after the scheme) and sends its create request; null when it cannot.
// The origin says whether the text may attach files (client/mailto.h).
struct tMailToOrigin;
using tMailToMaker = CQVServObject* (*)(CQVConnObject* conn, const char* mailto, const tMailToOrigin& origin);

// A chat extension: its code (the server's chat kind; 0 the standard chat)
// and the name its new windows take.
struct tChatExtension {
    int16_t code;
    const char* name;
};

class CChatExtensionRegistry : public TRegistry<long, const tChatExtension*> {
public:
    CChatExtensionRegistry() : TRegistry("chat extension") {}
    // The codes of the registered extensions, by command.
    std::vector<int16_t> Codes() const {
        std::vector<int16_t> codes;
        ForEach([&](long, const tChatExtension* e) { codes.push_back(e->code); });
        return codes;
    }
};

// The client classes an open object of the message and form types becomes;
// the connection picks one by the object's type and form id.
enum class tDocumentClass { kMessage = 1, kFormDoc = 2, kTableViewer = 3 };

// Makes the form of a preferences dialog over the connection's preferences
// object (null: the local preferences only), in administrator mode or not.
using tPrefsFormMaker = CForm* (*)(CConnPrefsServObj* object, bool adminMode);
// Makes a new message on the connection addressed to exactly these names, each
// taken whole as one recipient (no text of theirs is read as a key or a
// value), and sends its create request; null when it cannot.
using tAddressedMessageMaker = CQVServObject* (*)(CQVConnObject* conn, const std::vector<std::string>& to);
// Opens the directory list of a look-up's reply (request 30 or 59) for the
// user to pick names from: the list is the server object the reply names, its
// first match the list's first row. The kind: 0 directory for an address
// field, 1 directory, 2 who's online for a field, 3 who's online; the object
// and name kind asking (null and -1 for none) and the typed name. Null when
// the list could not be made.
class CQVObject;
struct tMLItem;
using tDirListOpener = CQVObject* (*)(CQVConnObject* conn, const tReplyData* reply, int kind, CQVObject* requester,
                                      int16_t nameKind, const std::string& typed);
// Hands a name picked in a directory list to the object that asked for it,
// for its name kind (-1: the field with the focus); false when the object
// takes no names.
using tDirListNameTaker = bool (*)(CQVObject* requester, int kind, const tMLItem& item);
// The directory list whose window is still open for the user to pick names
// for the object (the object's open chooser); null when there is none.
using tOpenChooserFinder = CQVObject* (*)(const CQVObject* object);
// Tells the directory lists opened for an object that goes away to forget it,
// so that no later pick reaches it (or an object made at its address).
using tChooserForgetter = void (*)(const CQVObject* object);

// A service of a subsystem that lives with the application: started once the
// application's menus are built, given idle time every few ticks, told of each
// login, and ended after the connections are gone. Any function may be null.
struct tAppService {
    void (*start)();
    void (*idle)();
    void (*loggedIn)(CQVConnObject* conn);
    void (*end)();
};

struct CClientRegistries {
    TRegistry<uint8_t, tObjectMaker> objectTypes{"object type"};
    CFormRegistry forms;
    TRegistry<long, tCommandHandler> commands{"command"};
    TRegistry<uint32_t, tViewerMaker> viewers{"data type"};
    // The one maker of mailto messages (key 0).
    TRegistry<int, tMailToMaker> mailTo{"mailto message"};
    // The New Chat commands (10000-10999) of the installed chat extensions.
    CChatExtensionRegistry chatExtensions;
    // The makers of messages, form documents and table viewers.
    TRegistry<tDocumentClass, tObjectMaker> documentClasses{"document class"};
    // The preferences form (key 0).
    TRegistry<int, tPrefsFormMaker> prefsForms{"preferences form"};
    // The one maker of messages to a list of names (key 0).
    TRegistry<int, tAddressedMessageMaker> addressedMessage{"addressed message"};
    // The one opener of directory lists (key 0).
    TRegistry<int, tDirListOpener> dirListOpen{"directory list"};
    // The one taker of picked names (key 0).
    TRegistry<int, tDirListNameTaker> dirListNames{"directory list names"};
    // The services that live with the application (the extension host).
    TRegistry<int, const tAppService*> appServices{"application service"};
    // The one finder of an object's open chooser (key 0).
    TRegistry<int, tOpenChooserFinder> openChooser{"open chooser"};
    // The one forgetter of an object that goes away by its choosers (key 0).
    TRegistry<int, tChooserForgetter> forgetChooser{"chooser forgetter"};
};

// The program's registries, filled at start-up.
CClientRegistries& ClientRegistries();
