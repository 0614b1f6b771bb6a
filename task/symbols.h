// Symbol lookup for crash reports and tracebacks: names code addresses by module,
// function and offset, reading the ELF symbol tables (.symtab, else .dynsym) of the
// program and of the shared objects mapped into it.
//
// The reader needs no heap once made: module files are mapped read-only and the
// tables are searched in place, so the crash handler can use it. Modules are found
// with dl_iterate_phdr; an address is written as the module's name plus its offset
// in the module (the address `addr2line -e <module>` expects).
#pragma once

#include <cstddef>
#include <cstdint>

struct tTQTaskSymbol {
    uintptr_t address;  // where the symbol starts (in the process)
    uint32_t size;
    char name[256];
    uint32_t line;      // source lines are not read from the ELF tables: 0
    char file[256];     // empty
};

struct tTQTaskSymModuleInfo {
    uintptr_t base;     // lowest address the module occupies
    uint64_t imageSize; // bytes from base to the end of its last segment
    uint32_t timeStamp; // 0: ELF files have none
    uint32_t checksum;  // 0
    uint32_t numSyms;   // entries of the tables read (0 before its symbols are loaded)
    uint32_t symType;   // kind of table: 0 full symbol table, 4 dynamic (exported) symbols, 5 not yet loaded
    char moduleName[32];
    char imageName[256];
    char loadedImageName[256];
};

// One module (the program or a shared object) known to the reader.
struct tTQTaskModule {
    uintptr_t bias;       // load bias: process address minus ELF address
    uintptr_t start;      // lowest and end of the loaded segments (process addresses)
    uintptr_t end;
    uintptr_t codeStart[8];  // executable segments
    uintptr_t codeEnd[8];
    int codeCount;
    char path[256];       // the file it was loaded from
    char name[32];        // the file name without its folder, cut to 31 characters
    bool isProgram;
    bool tried;           // its symbol tables were looked for
    // The mapped file and its tables (null when not loaded or absent).
    const unsigned char* map;
    size_t mapSize;
    const void* symtab;
    size_t symCount;
    const char* strtab;
    size_t strSize;
    const void* dynsym;
    size_t dynCount;
    const char* dynstr;
    size_t dynstrSize;
};

class CTQTaskSymbols {
public:
    // `capacity` bounds the modules whose symbols are loaded; 0xFFFFFFFF means the
    // standard modules plus 32. Loads the program's symbols, then the standard modules.
    CTQTaskSymbols(int unused, unsigned capacity);
    ~CTQTaskSymbols();
    CTQTaskSymbols(const CTQTaskSymbols&) = delete;
    CTQTaskSymbols& operator=(const CTQTaskSymbols&) = delete;

    int FindModule(uintptr_t base) const;
    // Loads the symbols of a mapped module, by file name ("libc.so.6") or path; a null
    // name is the program. Nonzero on success or when it was already loaded.
    int LoadModule(const char* name, uintptr_t base);
    int LoadModuleFromAddr(uintptr_t address);
    // Counts (load 0) or loads (load nonzero) the modules of the "DLL" list.
    int LoadStandard(int load);
    int GetModuleInfo(uintptr_t address, tTQTaskSymModuleInfo* out);
    uintptr_t GetModuleBase(uintptr_t address);
    int UnloadModule(uintptr_t address);
    int UnloadAll();
    int FindSymbol(uintptr_t address, tTQTaskSymbol* symbol, unsigned long* displacement);
    int FindSymbol(const char* name, tTQTaskSymbol* symbol);
    // The address text, in a static buffer of 1024 bytes.
    const char* AddrToStr(uintptr_t address, int hexOffset);
    // True when the address lies in an executable segment of a mapped module.
    bool IsCodeAddress(uintptr_t address);
    // The module holding the address (after refreshing the module list once when
    // it is not found); null when none does.
    const tTQTaskModule* ModuleOf(uintptr_t address);

    int process;             // the process id
    char programName[256];   // the program's file name without its folder
    uintptr_t* bases;        // modules whose symbols this reader loaded (their start addresses)
    uint32_t loaded;
    uint32_t capacity;
    int32_t initialised;

private:
    void RefreshModules();
    tTQTaskModule* FindByAddress(uintptr_t address);
    tTQTaskModule* FindByName(const char* name);
    bool ReadTables(tTQTaskModule& m);
    bool SearchAddress(const tTQTaskModule& m, uintptr_t rel, tTQTaskSymbol* symbol, unsigned long* displacement);

    static constexpr int kMaxModules = 256;
    static constexpr unsigned kMaxBases = 512;
    tTQTaskModule modules_[kMaxModules];
    int moduleCount_ = 0;
    uintptr_t baseStore_[kMaxBases];
};

// The address text without symbols, in a static buffer of 64 bytes.
const char* TQTaskAddrToStr(uintptr_t address, int hexOffset);

// The standard "DLL" list used when the INI key is empty.
extern const char kTQTaskStandardModules[];
// Reads [QVSetup] "DLL" into the list LoadStandard uses (1024 bytes: an empty value
// gives the standard list, a value starting with '+' adds to it, any other replaces it).
// Reading the INI file is not safe inside a signal handler, so the exception filter
// calls this when it is installed.
void TQTaskReadModuleList();
// The list as it stands (for tests).
const char* TQTaskModuleList();
// Sets the list directly, as TQTaskReadModuleList would for the given key value.
void TQTaskSetModuleList(const char* dllValue);

// The process's symbol reader, made on first use in static storage (never freed).
extern CTQTaskSymbols* gTQTaskAppSymbols;
CTQTaskSymbols* TQTaskInitSymbols();
