/*
 * Turns process addresses into module, function and offset text by searching ELF symbol tables
 * mapped from the module files. A sweep of the loaded objects fills a fixed array of module
 * records; loading a module then maps its file, checks it and keeps pointers to its tables inside
 * that mapping. Address lookups find the record by range, subtract its load bias and scan the
 * tables, falling back to module plus offset or the bare number. The module list has to be set
 * before the reader is constructed, because the constructor loads the modules it names.
 */
#include "task/symbols.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/profile.h"
#include "task/crash_util.h"

// Items are separated by semicolons and have no slash, so FindByName compares them with the file
// name alone, whatever folder the library came from.
const char kTQTaskStandardModules[] = "libc.so.6;libm.so.6;libstdc++.so.6;libgcc_s.so.1";

namespace {

// An empty first byte means no list has been set yet; TQTaskModuleList then fills in the standard
// one.
char gModuleList[1024];

// Copies at most size - 1 characters and always terminates, so a 32-byte field keeps 31
// characters. The size must be at least 1 and src must not be null.
void CopyCutSymbol(char* dst, size_t size, const char* src) {
    size_t n = 0;
    while (src[n] && n + 1 < size) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = '\0';
}

// The answer points into path, so it lives only as long as path does. A path without a slash is
// returned whole.
const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The path of the running executable, read once (readlink is safe in a handler).
const char* ProgramPath() {
    static char path[256];
    if (path[0] == '\0') {
        // readlink writes no terminator, so one byte is held back for it. On failure n is -1 and
        // the path becomes empty, which makes the next call try again.
        ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        path[n > 0 ? n : 0] = '\0';
    }
    return path;
}

// Gathers the modules of the process for RefreshModules.
struct Gather {
    tTQTaskModule* modules;
    int* count;
    int max;
    // Set at the start of each sweep: dl_iterate_phdr reports the main program before the shared
    // objects, so the first callback is the program.
    bool first;
};

// Adds one loaded object to the array, unless it has no loadable segment, is already listed or the
// array is full. Each path returns 0 because any other value would stop dl_iterate_phdr early.
int GatherOne(struct dl_phdr_info* info, size_t, void* data) {
    auto* g = static_cast<Gather*>(data);
    bool isProgram = g->first;
    g->first = false;
    // The bounds start inverted, so an object without a PT_LOAD segment still has lo >= hi after
    // the loop and is skipped.
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    uintptr_t codeStart[8], codeEnd[8];
    int codes = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t s = info->dlpi_addr + ph.p_vaddr;
        uintptr_t e = s + ph.p_memsz;
        if (s < lo) lo = s;
        if (e > hi) hi = e;
        // The limit of 8 matches the codeStart and codeEnd arrays of the module record; further
        // executable segments still widen lo and hi.
        if ((ph.p_flags & PF_X) && codes < 8) {
            codeStart[codes] = s;
            codeEnd[codes] = e;
            ++codes;
        }
    }
    if (lo >= hi) return 0;
    // Known already (same place): keep its loaded tables.
    for (int i = 0; i < *g->count; ++i) {
        if (g->modules[i].bias == info->dlpi_addr && g->modules[i].start == lo) return 0;
    }
    if (*g->count >= g->max) return 0;
    // Records are only ever appended, never moved, so pointers to earlier modules stay valid
    // across a refresh.
    tTQTaskModule& m = g->modules[(*g->count)++];
    // Zeroing leaves map and the table pointers null, which is how the other methods recognise a
    // module whose symbols are not loaded.
    std::memset(&m, 0, sizeof m);
    m.bias = info->dlpi_addr;
    m.start = lo;
    m.end = hi;
    m.codeCount = codes;
    for (int i = 0; i < codes; ++i) {
        m.codeStart[i] = codeStart[i];
        m.codeEnd[i] = codeEnd[i];
    }
    m.isProgram = isProgram;
    // The loader gives the main program an empty name, so its path comes from /proc/self/exe
    // instead.
    const char* path = isProgram ? ProgramPath() : info->dlpi_name;
    CopyCutSymbol(m.path, sizeof m.path, path ? path : "");
    CopyCutSymbol(m.name, sizeof m.name, BaseName(m.path));
    return 0;
}

// The type indexes the table directly; GetModuleInfo produces 0, 4 and 5. Values of 9 and above
// get the fallback text.
const char* KindText(uint32_t type) {
    static const char* const kinds[] = {"symbol(s)",          "COFF symbol(s)",     "CodeView symbol(s)",
                                        "PDB symbol(s)",      "DLL export symbol(s)", "deferred symbol(s)",
                                        ".SYM symbol(s)",     "DIA symbol(s)",      "virtual symbol(s)"};
    return type < 9 ? kinds[type] : "unknown symbol(s)";
}

// Undecorates a C++ name into out. The demangler needs the heap, so the crash
// handler leaves names as they are when the fault lies where the heap may be
// locked.
void Undecorate(const char* name, char* out, size_t size) {
    // Both flags must be set to skip demangling: a signal that struck away from the heap still
    // gets readable names. Only names starting with _Z are tried.
    if (!(gTQTaskInSignal && gTQTaskHeapSuspect) && name[0] == '_' && name[1] == 'Z') {
        int status = 0;
        char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        if (status == 0 && plain) {
            CopyCutSymbol(out, size, plain);
            std::free(plain);
            return;
        }
        // A failed demangling normally leaves plain null, which free accepts; the raw name is then
        // copied below.
        std::free(plain);
    }
    CopyCutSymbol(out, size, name);
}

}  // namespace

const char* TQTaskModuleList() {
    if (gModuleList[0] == '\0') CopyCutSymbol(gModuleList, sizeof gModuleList, kTQTaskStandardModules);
    return gModuleList;
}

// The new list is built in a local buffer and copied at the end, so value may point into the
// current list. For example, "+libx.so" gives the four standard names followed by ";libx.so".
void TQTaskSetModuleList(const char* value) {
    char list[sizeof gModuleList];
    if (!value || value[0] == '\0') {
        CopyCutSymbol(list, sizeof list, kTQTaskStandardModules);
    } else if (value[0] == '+') {
        CopyCutSymbol(list, sizeof list, kTQTaskStandardModules);
        size_t n = std::strlen(list);
        // Needs room for the separator and at least a terminator after it, so the size passed to
        // CopyCutSymbol is never 0.
        if (n + 1 < sizeof list) {
            list[n++] = ';';
            CopyCutSymbol(list + n, sizeof list - n, value + 1);
        }
    } else {
        CopyCutSymbol(list, sizeof list, value);
    }
    std::memcpy(gModuleList, list, sizeof list);
}

// Has an effect on the process's reader only when called before TQTaskInitSymbols first constructs
// it, since that is when the list is loaded.
void TQTaskReadModuleList() {
    char value[1024];
    GetPrivateProfileStringA(kTQTaskIniSection, "DLL", "", value, sizeof value, kTQTaskIniFile);
    TQTaskSetModuleList(value);
}

// Classifies by value alone. Address 16 gives "NULL+16 (00000010)", or "NULL+00000010 (00000010)"
// with hexOffset set: a small address usually comes from a member access through a null pointer.
// The next call overwrites the text.
const char* TQTaskAddrToStr(uintptr_t address, int hexOffset) {
    static char text[64];
    unsigned long a = address;
    if (address == 0) {
        TQSafeFormat(text, sizeof text, "NULL (%08lX)", a);
    } else if (address < 4096) {
        TQSafeFormat(text, sizeof text, hexOffset ? "NULL+%08lX (%08lX)" : "NULL+%lu (%08lX)", a, a);
    } else if ((static_cast<uint64_t>(address) >> 60) >= 7) {
        TQSafeFormat(text, sizeof text, "<System> (%08lX)", a);
    } else {
        TQSafeFormat(text, sizeof text, "<Unknown> (%08lX)", a);
    }
    return text;
}

// ---- CTQTaskSymbols ----

CTQTaskSymbols::CTQTaskSymbols(int, unsigned cap)
    : process(static_cast<int>(::getpid())), bases(nullptr), loaded(0), capacity(0), initialised(0) {
    // The order below matters: modules must be listed before initialised can be set, and
    // LoadModule refuses everything until initialised, bases and capacity are in place.
    programName[0] = '\0';
    RefreshModules();
    initialised = moduleCount_ > 0 ? 1 : 0;
    // Counting only parses the list, so it works this early. The four standard names give a
    // capacity of 4 + 32 = 36.
    if (cap == 0xFFFFFFFFu) cap = static_cast<unsigned>(LoadStandard(0)) + 32u;
    // bases points at baseStore_, which has kMaxBases entries, so a larger capacity would let
    // LoadModule write past it.
    if (cap > kMaxBases) cap = kMaxBases;
    if (initialised) {
        bases = baseStore_;
        CopyCutSymbol(programName, sizeof programName, BaseName(ProgramPath()));
    }
    capacity = bases ? cap : 0;
    loaded = 0;
    // The program goes first, so it is also searched first by name. If its symbols cannot be
    // loaded, the standard modules are not tried.
    if (initialised && LoadModule(nullptr, 0)) LoadStandard(1);
}

CTQTaskSymbols::~CTQTaskSymbols() { UnloadAll(); }

void CTQTaskSymbols::RefreshModules() {
    // The count is passed by address, so a repeated sweep continues after the known modules rather
    // than starting over.
    Gather g{modules_, &moduleCount_, kMaxModules, true};
    ::dl_iterate_phdr(GatherOne, &g);
}

// The range runs from the lowest to the highest segment, end excluded, so it also covers gaps
// between segments. IsCodeAddress makes the finer test.
tTQTaskModule* CTQTaskSymbols::FindByAddress(uintptr_t address) {
    for (int i = 0; i < moduleCount_; ++i) {
        if (address >= modules_[i].start && address < modules_[i].end) return &modules_[i];
    }
    return nullptr;
}

const tTQTaskModule* CTQTaskSymbols::ModuleOf(uintptr_t address) {
    tTQTaskModule* m = FindByAddress(address);
    if (!m) {
        // A library loaded with dlopen after the last sweep is not listed yet, so one refresh is
        // made before giving up.
        RefreshModules();
        m = FindByAddress(address);
    }
    return m;
}

// A name with a slash must equal the full path; otherwise only file names are compared. The file
// name is taken from path because the name field is cut to 31 characters.
tTQTaskModule* CTQTaskSymbols::FindByName(const char* name) {
    bool byPath = std::strchr(name, '/') != nullptr;
    for (int i = 0; i < moduleCount_; ++i) {
        const tTQTaskModule& m = modules_[i];
        if (byPath ? std::strcmp(m.path, name) == 0 : std::strcmp(BaseName(m.path), name) == 0) {
            return &modules_[i];
        }
    }
    return nullptr;
}

bool CTQTaskSymbols::IsCodeAddress(uintptr_t address) {
    const tTQTaskModule* m = ModuleOf(address);
    if (!m) return false;
    for (int i = 0; i < m->codeCount; ++i) {
        if (address >= m->codeStart[i] && address < m->codeEnd[i]) return true;
    }
    return false;
}

int CTQTaskSymbols::FindModule(uintptr_t base) const {
    for (uint32_t i = 0; i < loaded; ++i) {
        if (bases[i] == base) return 1;
    }
    return 0;
}

// Maps the module's file and records where its symbol and string tables lie. The recorded pointers
// lead into the mapping, so it must stay until UnloadModule clears them.
bool CTQTaskSymbols::ReadTables(tTQTaskModule& m) {
    m.tried = true;
    // Objects such as the kernel's vDSO have a bare name and no file to open.
    if (m.path[0] != '/') return false;
    int fd = ::open(m.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // The file must hold at least a full ELF header, because the header fields are read straight
    // from the mapping below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(ElfW(Ehdr)))) {
        ::close(fd);
        return false;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return false;
    const auto* base = static_cast<const unsigned char*>(map);
    const auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(base);
    // The offset is checked against size before the subtraction, and the section count is compared
    // by division, so corrupt header values cannot wrap around and pass.
    bool ok = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
              eh->e_shentsize == sizeof(ElfW(Shdr)) && eh->e_shnum > 0 && eh->e_shoff < size &&
              eh->e_shnum <= (size - eh->e_shoff) / sizeof(ElfW(Shdr));
    // The file must be the one that is mapped: its header matches the one in memory.
    if (ok) {
        ElfW(Ehdr) mapped;
        // If the header in memory cannot be read or is not ELF, the file is accepted on its own
        // checks. The comparison rejects, for instance, a library replaced on disk with a
        // different layout while the old one is still running.
        if (TQTaskSafeRead(&mapped, m.start, sizeof mapped) && std::memcmp(mapped.e_ident, ELFMAG, SELFMAG) == 0) {
            ok = mapped.e_entry == eh->e_entry && mapped.e_phoff == eh->e_phoff && mapped.e_phnum == eh->e_phnum &&
                 mapped.e_shoff == eh->e_shoff;
        }
    }
    if (!ok) {
        ::munmap(map, size);
        return false;
    }
    const auto* sh = reinterpret_cast<const ElfW(Shdr)*>(base + eh->e_shoff);
    // Comparing len with size - off avoids overflow in off + len. With size 1000, off 900 and len
    // 200, 200 <= 100 fails and the section is refused.
    auto inFile = [size](uint64_t off, uint64_t len) { return off <= size && len <= size - off; };
    for (int i = 0; i < eh->e_shnum; ++i) {
        const ElfW(Shdr)& s = sh[i];
        if (s.sh_type != SHT_SYMTAB && s.sh_type != SHT_DYNSYM) continue;
        if (s.sh_entsize != sizeof(ElfW(Sym)) || !inFile(s.sh_offset, s.sh_size)) continue;
        // For a symbol table, sh_link is the index of the string section holding its names; it is
        // range-checked before it indexes sh.
        if (s.sh_link == 0 || s.sh_link >= eh->e_shnum) continue;
        const ElfW(Shdr)& str = sh[s.sh_link];
        if (str.sh_type != SHT_STRTAB || !inFile(str.sh_offset, str.sh_size) || str.sh_size == 0) continue;
        const void* syms = base + s.sh_offset;
        size_t count = s.sh_size / sizeof(ElfW(Sym));
        const char* strs = reinterpret_cast<const char*>(base + str.sh_offset);
        if (s.sh_type == SHT_SYMTAB) {
            m.symtab = syms;
            m.symCount = count;
            m.strtab = strs;
            m.strSize = str.sh_size;
        } else {
            m.dynsym = syms;
            m.dynCount = count;
            m.dynstr = strs;
            m.dynstrSize = str.sh_size;
        }
    }
    if (!m.symtab && !m.dynsym) {
        ::munmap(map, size);
        return false;
    }
    // Set only once a usable table was found, so a non-null map means the module can be searched.
    m.map = base;
    m.mapSize = size;
    return true;
}

// Finds the module, maps its tables if needed and records its start address in bases. The second
// parameter is ignored.
int CTQTaskSymbols::LoadModule(const char* name, uintptr_t) {
    if (!initialised || loaded >= capacity) return 0;
    tTQTaskModule* m = nullptr;
    if (name) {
        m = FindByName(name);
        if (!m) {
            RefreshModules();
            m = FindByName(name);
        }
    } else {
        for (int i = 0; i < moduleCount_ && !m; ++i) {
            if (modules_[i].isProgram) m = &modules_[i];
        }
    }
    if (!m) return 0;
    // One module can be asked for by file name, by path or by address; this keeps it from being
    // recorded twice.
    if (FindModule(m->start)) return 1;
    if (!m->map && !ReadTables(*m)) return 0;
    bases[loaded++] = m->start;
    tTQTaskSymModuleInfo info;
    // Queried after ReadTables, so the message reports the real table kind and entry count.
    GetModuleInfo(m->start, &info);
    // The end is exclusive, so the printed range stops at the last byte.
    unsigned long first = m->start, last = m->end - 1;
    if (info.numSyms != 0) {
        TQTaskDebugPrintf("TQSym: Loaded %lu %s for %s (%08lx - %08lx) from %s\n",
                          static_cast<unsigned long>(info.numSyms), KindText(info.symType), info.moduleName, first,
                          last, info.loadedImageName);
    } else {
        TQTaskDebugPrintf("TQSym: Loaded %s for %s (%08lx - %08lx) from %s\n", KindText(info.symType),
                          info.moduleName, first, last, info.loadedImageName);
    }
    return 1;
}

int CTQTaskSymbols::LoadModuleFromAddr(uintptr_t address) {
    const tTQTaskModule* m = ModuleOf(address);
    if (!m) return 0;
    if (FindModule(m->start)) return 1;
    if (m->isProgram) return LoadModule(nullptr, 0);
    // Passing the full path picks the right one when two loaded libraries share a file name.
    return LoadModule(m->path, 0);
}

// With load 0 the answer is the number of names; otherwise it is 1 if every module loaded and 0 if
// one failed. A failure does not stop the loop. Empty items are skipped, so "a;;b" counts as 2.
int CTQTaskSymbols::LoadStandard(int load) {
    const char* list = TQTaskModuleList();
    int count = 0;
    bool all = true;
    const char* p = list;
    while (*p) {
        const char* end = std::strchr(p, ';');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n > 0) {
            ++count;
            if (load) {
                char name[256];
                if (n > sizeof name - 1) n = sizeof name - 1;
                std::memcpy(name, p, n);
                name[n] = '\0';
                if (!LoadModule(name, 0)) {
                    TQTaskDebugPrintf("TQSym: Could not load symbols for '%s'.\n", name);
                    all = false;
                }
            }
        }
        if (!end) break;
        p = end + 1;
    }
    if (load) return all ? 1 : 0;
    return count;
}

// With a null out this only tests whether a module holds the address.
int CTQTaskSymbols::GetModuleInfo(uintptr_t address, tTQTaskSymModuleInfo* out) {
    if (!initialised) return 0;
    const tTQTaskModule* m = ModuleOf(address);
    if (!m) return 0;
    if (out) {
        std::memset(out, 0, sizeof *out);
        out->base = m->start;
        out->imageSize = m->end - m->start;
        if (m->map) {
            // This is the raw entry count of the table, including undefined and non-function
            // entries.
            out->numSyms = static_cast<uint32_t>(m->symtab ? m->symCount : m->dynCount);
            out->symType = m->symtab ? 0 : 4;
            CopyCutSymbol(out->loadedImageName, sizeof out->loadedImageName, m->path);
        } else {
            out->symType = 5;
        }
        CopyCutSymbol(out->moduleName, sizeof out->moduleName, m->name);
        CopyCutSymbol(out->imageName, sizeof out->imageName, m->path);
    }
    return 1;
}

uintptr_t CTQTaskSymbols::GetModuleBase(uintptr_t address) {
    if (!initialised) return 0;
    const tTQTaskModule* m = ModuleOf(address);
    return m ? m->start : 0;
}

int CTQTaskSymbols::UnloadModule(uintptr_t address) {
    tTQTaskModule* m = FindByAddress(address);
    if (!m || !m->map) return 0;
    ::munmap(const_cast<unsigned char*>(m->map), m->mapSize);
    // These pointers led into the mapping just removed. Clearing them together with map returns
    // the module to the not-loaded state.
    m->map = nullptr;
    m->symtab = m->dynsym = nullptr;
    m->strtab = m->dynstr = nullptr;
    m->symCount = m->dynCount = m->strSize = m->dynstrSize = 0;
    return 1;
}

// The module records stay listed; with bases emptied and the maps gone, LoadModule can load them
// afresh.
int CTQTaskSymbols::UnloadAll() {
    int all = 1;
    for (uint32_t i = 0; i < loaded; ++i) {
        tTQTaskModule* m = FindByAddress(bases[i]);
        if (m && m->map && !UnloadModule(bases[i])) all = 0;
    }
    loaded = 0;
    return all;
}

// Takes rel as an ELF address and tries .symtab before .dynsym. ELF does not sort symbols by
// address, so the whole table is scanned. A symbol at 0x1200 of size 0x40 matches rel 0x1210 with
// displacement 0x10, but not rel 0x1240.
bool CTQTaskSymbols::SearchAddress(const tTQTaskModule& m, uintptr_t rel, tTQTaskSymbol* symbol,
                                   unsigned long* displacement) {
    struct Table {
        const void* syms;
        size_t count;
        const char* strs;
        size_t strSize;
    } tables[2] = {{m.symtab, m.symCount, m.strtab, m.strSize}, {m.dynsym, m.dynCount, m.dynstr, m.dynstrSize}};
    for (const Table& t : tables) {
        if (!t.syms) continue;
        const auto* syms = static_cast<const ElfW(Sym)*>(t.syms);
        const ElfW(Sym)* best = nullptr;
        for (size_t i = 0; i < t.count; ++i) {
            const ElfW(Sym)& s = syms[i];
            int type = ELF64_ST_TYPE(s.st_info);
            if (type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC) continue;
            // Undefined symbols live in another module, absolute ones do not move with the load
            // bias, and a symbol of size 0 covers no address.
            if (s.st_shndx == SHN_UNDEF || s.st_shndx == SHN_ABS || s.st_size == 0) continue;
            if (rel < s.st_value || rel - s.st_value >= s.st_size) continue;
            if (s.st_name >= t.strSize) continue;
            // Prefer functions, then global names over local aliases.
            if (!best) {
                best = &s;
            } else {
                // Indirect functions count as functions here. Between equal candidates the first
                // one found stays.
                bool bestFunc = ELF64_ST_TYPE(best->st_info) != STT_OBJECT;
                bool func = type != STT_OBJECT;
                if ((func && !bestFunc) ||
                    (func == bestFunc && ELF64_ST_BIND(s.st_info) == STB_GLOBAL &&
                     ELF64_ST_BIND(best->st_info) != STB_GLOBAL)) {
                    best = &s;
                }
            }
        }
        if (best) {
            // The name must end inside the string table.
            const char* name = t.strs + best->st_name;
            size_t room = t.strSize - best->st_name;
            // An unterminated name drops this table's match and moves on to the next table.
            if (!std::memchr(name, '\0', room)) continue;
            symbol->address = m.bias + best->st_value;
            // The field has 32 bits, so larger ELF sizes are held at its maximum.
            symbol->size = best->st_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(best->st_size);
            Undecorate(name, symbol->name, sizeof symbol->name);
            *displacement = static_cast<unsigned long>(rel - best->st_value);
            return true;
        }
    }
    return false;
}

// Searches only modules whose tables are already mapped; AddrToStr therefore calls
// LoadModuleFromAddr first. The displacement pointer may be null, and on failure symbol is left
// zeroed.
int CTQTaskSymbols::FindSymbol(uintptr_t address, tTQTaskSymbol* symbol, unsigned long* displacement) {
    unsigned long dummy = 0;
    if (!displacement) displacement = &dummy;
    std::memset(symbol, 0, sizeof *symbol);
    *displacement = 0;
    if (!initialised) return 0;
    tTQTaskModule* m = FindByAddress(address);
    if (!m) {
        RefreshModules();
        m = FindByAddress(address);
    }
    if (!m || !m->map) return 0;
    // Subtracting the bias turns the process address into the ELF address that st_value uses.
    return SearchAddress(*m, address - m->bias, symbol, displacement) ? 1 : 0;
}

// Compares the names as stored in the tables, so a C++ function must be given in its mangled form,
// such as _Z3foov. The first match wins, in the order the modules were loaded.
int CTQTaskSymbols::FindSymbol(const char* name, tTQTaskSymbol* symbol) {
    std::memset(symbol, 0, sizeof *symbol);
    if (!initialised || !name) return 0;
    for (uint32_t b = 0; b < loaded; ++b) {
        const tTQTaskModule* m = FindByAddress(bases[b]);
        if (!m || !m->map) continue;
        const void* tables[2] = {m->symtab, m->dynsym};
        size_t counts[2] = {m->symCount, m->dynCount};
        const char* strs[2] = {m->strtab, m->dynstr};
        size_t sizes[2] = {m->strSize, m->dynstrSize};
        for (int t = 0; t < 2; ++t) {
            if (!tables[t]) continue;
            const auto* syms = static_cast<const ElfW(Sym)*>(tables[t]);
            size_t want = std::strlen(name);
            for (size_t i = 0; i < counts[t]; ++i) {
                const ElfW(Sym)& s = syms[i];
                if (s.st_shndx == SHN_UNDEF || s.st_name >= sizes[t]) continue;
                int type = ELF64_ST_TYPE(s.st_info);
                if (type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC) continue;
                // Requires want + 1 bytes up to the end of the string table, so the comparison
                // below stays inside it. Including the terminator makes the match exact: "main"
                // does not match "main2".
                if (sizes[t] - s.st_name <= want) continue;
                const char* sname = strs[t] + s.st_name;
                if (std::memcmp(sname, name, want + 1) != 0) continue;
                symbol->address = m->bias + s.st_value;
                symbol->size = s.st_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(s.st_size);
                CopyCutSymbol(symbol->name, sizeof symbol->name, sname);
                return 1;
            }
        }
    }
    return 0;
}

// Uses the best description available: symbol, module plus offset, or the plain text of
// TQTaskAddrToStr. An address 16 bytes into bar in libx.so may read "libx.so!bar+16
// (libx.so+00001210)"; for the program itself the "libx.so!" part is left out.
const char* CTQTaskSymbols::AddrToStr(uintptr_t address, int hexOffset) {
    static char text[1024];
    if (!initialised) return TQTaskAddrToStr(address, hexOffset);
    LoadModuleFromAddr(address);
    const tTQTaskModule* m = ModuleOf(address);
    if (!m) return TQTaskAddrToStr(address, hexOffset);
    unsigned long offset = address - m->bias;
    // Static like text, so both are overwritten by the next call; copy the answer if it must last.
    static tTQTaskSymbol symbol;
    unsigned long displacement = 0;
    if (!FindSymbol(address, &symbol, &displacement)) {
        TQSafeFormat(text, sizeof text, "<Unknown> (%s+%08lX)", m->name, offset);
        return text;
    }
    // A module name has at most 31 characters, so with the exclamation mark and terminator it
    // needs 33 bytes.
    char prefix[34];
    prefix[0] = '\0';
    if (!m->isProgram) TQSafeFormat(prefix, sizeof prefix, "%s!", m->name);
    if (displacement != 0) {
        TQSafeFormat(text, sizeof text, hexOffset ? "%s%s+%08lX (%s+%08lX)" : "%s%s+%lu (%s+%08lX)", prefix,
                     symbol.name, displacement, m->name, offset);
    } else {
        TQSafeFormat(text, sizeof text, "%s%s (%s+%08lX)", prefix, symbol.name, m->name, offset);
    }
    return text;
}

// ---- the process's reader ----

CTQTaskSymbols* gTQTaskAppSymbols = nullptr;

CTQTaskSymbols* TQTaskInitSymbols() {
    if (!gTQTaskAppSymbols) {
        // Placement new into aligned static bytes needs no heap and registers no destructor, so
        // the mapped tables stay available until the process ends.
        alignas(CTQTaskSymbols) static unsigned char storage[sizeof(CTQTaskSymbols)];
        gTQTaskAppSymbols = new (storage) CTQTaskSymbols(0, 0xFFFFFFFFu);
    }
    return gTQTaskAppSymbols;
}
