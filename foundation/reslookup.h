// Lookups over the resource chain (foundation/resource_chain.h): typed resources,
// indexed string lists, single strings, menu labels, accelerator descriptions,
// the file-suffix table and the opening of a resource file by name.
//
// The typed lookups ask all six files of the chain; enumeration, release, purge,
// load and the string readers skip the resource-updates file (gpResRFFile). The
// first file that has a resource wins. Lookups never report errors: a missing
// resource is 0, -1, false or an empty string.
#pragma once

#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"

// String lists with fixed roles.
inline constexpr int16_t kSuffixList = 10;         // "txt=ttxtTEXT": suffix, creator, file type
inline constexpr int16_t kProgramStringList = 161; // program strings
inline constexpr int16_t kMenuLabelList = 800;     // command labels start here
inline constexpr int16_t kModifierNameList = 999;  // "Ctrl+", "Alt+", "Shift+", ...

// ---- Typed resources ----

// The handle belongs to the file that holds it: release it, never dispose it.
TQHandle TQGetResource(TQOSType type, int16_t id);
TQHandle TQGetNamedResource(TQOSType type, ConstStringPtr name);
// A copy the caller owns and disposes.
TQHandle TQGetDetachedResource(TQOSType type, int16_t id);
TQHandle TQGetDetachedNamedResource(TQOSType type, ConstStringPtr name);
// The first size of 0 or more; -1 when no file has it.
int32_t TQGetResourceSize(TQOSType type, int16_t id);

// Called for every resource of the type in every file in turn (a resource held
// by two files is reported twice); a non-zero result ends that file's
// enumeration, and the next file is still enumerated.
using TQChainEnumProc = int (*)(TQOSType type, ConstStringPtr name, int16_t id, void* userData);
// Returns how many resources were reported (with no callback it only counts).
int TQEnumResources(TQOSType type, TQChainEnumProc proc, void* userData);

// Offers the handle to each file until one takes it back.
void TQReleaseResource(TQHandle* handle);
void TQPurgeResources();
// True when some file reloaded the handle.
bool TQLoadResource(TQHandle handle);
// Equal when the four characters match, ignoring ASCII case.
bool TQResTypeEqual(TQOSType a, TQOSType b);

// ---- Strings ----

// Item `item` of list `list` from the first file that has it, converted to
// `charset`, at most `max` characters.
bool TQGetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max, uint16_t charset);
// At most 255 characters (or `max`), in the system charset.
bool TQGetIndString(StringPtr dst, int16_t list, int16_t item);
bool TQGetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max);
// C-string forms: `dst` needs max + 1 bytes (256 without max); empty when not found.
bool TQGetIndString(char* dst, int16_t list, int16_t item);
bool TQGetIndString(char* dst, int16_t list, int16_t item, int16_t max);

// The 'STR ' resource `id` as a C string (dst needs max + 1 bytes).
bool TQGetSingleString(char* dst, int16_t id, int16_t max, uint16_t charset);
bool TQGetSingleString(char* dst, int16_t id, int16_t max);
// A new handle holding the string as a C string; 0 when no file has it.
TQHandle TQGetSingleString(int16_t id, uint16_t charset);

// ---- Menu labels and accelerators ----

// The label of command `command` (item ((n-1) mod 16)+1 of list 800+(n-1) div 16):
// alternative `alternative` of the ";"-separated alternatives, the variant for
// `platform` ('w' when 0) of "$w...$m..." variants; "&" dropped when `strip` is
// non-zero. At most `max` characters of the stored label are examined. False
// (output untouched) when the label or the alternative is missing; false with an
// empty output when the label has variants for other platforms only.
bool TQGetMenuString(StringPtr out, int16_t max, int32_t command, int16_t alternative, int16_t strip,
                     char platform);

// " (Ctrl+Shift+N)" for a command bound to Ctrl, Shift and N in the program's
// accelerator table; empty (0) when it has none or max is 4 or less. Returns the
// length.
int TQGetModifierString(StringPtr out, int32_t command, int16_t max);

// ---- File suffixes and Mac file types (string list 10) ----

// The creator and type registered for the name's suffix; 'mdos', 0 and false
// when none matches.
bool TQGetCreatorAndFileType(ConstStringPtr name, TQOSType* creator, TQOSType* fileType);
bool TQGetCreatorAndFileType(const char* name, TQOSType* creator, TQOSType* fileType);
// Appends "." and the first suffix registered for the file type, keeping the
// name at most `max` characters; false (name unchanged) when none is registered.
bool TQAppendFileSuffix(StringPtr name, int16_t max, TQOSType fileType);
// C form: `name` needs max + 1 bytes.
bool TQAppendFileSuffix(char* name, int16_t max, TQOSType fileType);

// ---- Opening a resource file by name ----

// Makes the resource-file object that reads resource-fork files (TQInstallRezFmt
// installs CRezFmt's); with none installed OpenRezFile (tqfile/langfile.h) finds
// nothing.
using TQRezFileMaker = CResFile* (*)();
TQRezFileMaker TQSetRezFileMaker(TQRezFileMaker maker);
TQRezFileMaker TQGetRezFileMaker();
