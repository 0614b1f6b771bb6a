/*
 * Edits the keyword lines of an ini-style text through the fields of a form dialog. Tables pair
 * each keyword with a field id and a value kind; GetSetItems walks them to fill the fields from
 * the text, or to put changed fields back into it and save it. The text lives in one handle,
 * mText, which mIniFile works on, so the two are opened, closed and replaced together. Lines whose
 * value has not changed are left as written. The remaining methods fill choice lists from folders
 * and handle the save commands.
 */
#include "framework/forms/keyword.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/arrays.h"
#include "foundation/cfile.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/keywords.h"
#include "foundation/menubar.h"
#include "framework/windows/commands.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "tqfile/cfile.h"
#include "tqfile/kwfile.h"

namespace {

// The longest length that the leading byte of a counted string can hold. Value buffers are one
// byte larger, for that byte or for a closing zero.
constexpr int32_t kMaxValue = 255;
constexpr size_t kMaxChoiceEntry = 40;

// The size of a file (0 when it cannot be told).
long FileSize(CFile* file) {
    // A file that cannot be opened gives -1, which passes the size test in IKWForm, so the load
    // that follows decides the result.
    if (file->Open(fsRead, shareReadWrite) != 0) return -1;
    const long size = file->Size();
    file->Close(0);
    return size;
}

// Writes the bytes as the file's whole new content: a new file renamed over
// the old one for a disk file, else written in place and cut after them.
int WriteWhole(CFile* file, const void* bytes, uint32_t length) {
    char winPath[280];
    std::string native;
    // Replacing by rename needs a real path, so it is used for the data fork of a disk file whose
    // path converts to a native one. Everything else takes the in-place route below.
    if ((file->ObjType() & kFileKindDisk) && file->GetFork() == forkData && file->GetPath(winPath, 256) == 0 &&
        QvPathToNative(winPath, native)) {
        if (file->IsOpen()) file->Close(0);
        const std::string text(static_cast<const char*>(bytes), length);
        return QvWriteFileAtomic(native, text, 0600) ? 0 : kFileWriteError;
    }
    if (int e = file->Open(fsWrite, shareReadWrite)) return e;
    int e = length != 0 ? file->Write(bytes, static_cast<LONG>(length)) : 0;
    // The end of file is set at the position reached by the write, so that a shorter text leaves
    // no old tail: 60 bytes written over 100 leave 60.
    if (e == 0) e = file->SetEOF(file->Sense());
    if (e == 0) return file->Close(1);
    file->Close(0);
    return e;
}

}  // namespace

CKWForm::~CKWForm() {
    // The ini object works on the text in mText, so it is closed before that handle is disposed
    // of. The file object is owned here as well.
    if (mIniFile != nullptr) {
        mIniFile->Close(0);
        delete mIniFile;
        mIniFile = nullptr;
    }
    if (mFile != nullptr) mFile->Dispose();
    mFile = nullptr;
    if (mText != 0) TQDispose(&mText);
}

int CKWForm::IKWForm(CFile* file, int16_t formId, tKeyWordList** tables, ConstStringPtr section) {
    // The form takes over the file object at once, before anything can fail, and its destructor
    // disposes of it.
    mFile = file;
    TQHandle text = TQNewHandle(0);
    if (text == 0) return kPropErrOutOfMemory;
    int result = 0;
    if (file != nullptr) {
        // Read whole or not at all: a text cut at the limit would lose its
        // tail when the dialog saves it.
        const long size = FileSize(file);
        if (size > kMaxKeywordFileSize) {
            char path[280] = {0};
            file->GetPath(path, 256);
            TQprintf("CKWForm::IKWForm %s is %ld bytes; at most %ld bytes can be edited\n", path, size,
                     kMaxKeywordFileSize);
            result = kFileLimit;
        } else {
            result = LoadFileIntoHandle(file, text, kMaxKeywordFileSize + 1, true);
        }
    } else {
        // Without a file the text starts as a single zero byte, which IKWFormByHandle strips,
        // leaving an empty text to edit.
        const char zero = 0;
        if (TQPtrToXHandle(&zero, text, 1) != 0) result = kPropErrOutOfMemory;
    }
    if (result == 0) result = IKWFormByHandle(&text, formId, tables, section);
    if (result == 0 && file != nullptr) {
        tGenericFileInfo info{};
        if (file->GetFileInfo(&info, 0) == 0) SetTitle(info.name);
    }
    // On success IKWFormByHandle has set text to 0 because the form now owns it, so this releases
    // the handle just when setting up failed.
    if (text != 0) TQDispose(&text);
    return result;
}

// Takes over the caller's handle if it succeeds, and sets *text to 0 to show it. On failure mText
// is cleared instead and the caller still owns the handle, so exactly one side disposes of it.
int CKWForm::IKWFormByHandle(TQHandle* text, int16_t formId, tKeyWordList** tables, ConstStringPtr section) {
    if (text == nullptr || *text == 0) return kPropErrOutOfMemory;
    mTables = tables;
    mText = *text;
    mSection[0] = 0;
    if (section != nullptr) {
        // The section name is a counted string; at most 64 bytes of it are kept, followed by a
        // closing zero.
        const size_t n = section[0] < 64 ? section[0] : 64;
        std::memcpy(mSection, section + 1, n);
        mSection[n] = 0;
    }

    // Trailing zero bytes are no part of the text.
    uint32_t length = TQGetHandleSize(mText);
    if (const char* p = static_cast<const char*>(TQLock(mText, nullptr))) {
        while (length > 0 && p[length - 1] == 0) --length;
        TQUnLock(mText, 0);
    }
    TQSetHandleSize(mText, length);

    int result = 0;
    mIniFile = new (std::nothrow) CIniFile;
    // The ini object is opened before the dialog is built, because GetSetItems does nothing
    // without it.
    if (mIniFile == nullptr || mIniFile->Open(mText) != 0) result = kPropErrOutOfMemory;
    if (result == 0) result = IFormDialog(formId, -1, 0, kKeywordStatusBar, -1, 0, 0);
    if (result != 0) {
        if (mIniFile != nullptr) {
            mIniFile->Close(0);
            delete mIniFile;
            mIniFile = nullptr;
        }
        mText = 0;
        return result;
    }
    *text = 0;
    return 0;
}

// Puts one value into a field; 0 means it was set and 1 that it was not. A kKWString value is a
// counted string, with its length in the first byte.
int CKWForm::SetFld(int fieldId, int16_t kind, void* value) {
    if (mForm == nullptr) return 1;
    CBox* box = mForm->GetBoxPtr(static_cast<int16_t>(fieldId), 0, 1);
    if (box == nullptr) return 1;
    switch (kind) {
        case kKWShort: {
            const int16_t v = *static_cast<int16_t*>(value);
            // An unsigned field gets the 16 bits widened without sign: 40000 is held as -25536 in
            // int16_t and is shown as 40000 again.
            return mForm->SetLong(box, UnsignedShort(fieldId) ? int32_t{static_cast<uint16_t>(v)} : v) ? 0 : 1;
        }
        case kKWLong:
            return mForm->SetLong(box, *static_cast<int32_t*>(value)) ? 0 : 1;
        case kKWString: {
            const unsigned char* s = static_cast<const unsigned char*>(value);
            return mForm->SetText(box, s + 1, s[0]) ? 0 : 1;
        }
        default:
            return 1;
    }
}

// Reads a field for GetSetItems, which acts on the result: 0 means that value is filled in, 1 that
// the field counts as blank and its keyword is to be deleted, and -1 that the number does not fit
// and the existing line is to stay.
int CKWForm::GetFld(int fieldId, int16_t kind, void* value) {
    if (mForm == nullptr) return 0;
    CBox* box = mForm->GetBoxPtr(static_cast<int16_t>(fieldId), 0, 1);
    switch (kind) {
        case kKWShort:
        case kKWLong: {
            int32_t v = 0;
            // -1 stands for no value. The test is made on the 32-bit number, so an unsigned 65535,
            // whose 16 bits would also read as -1, is still kept as a value.
            if (!mForm->GetLong(box, &v) || v == -1) return 1;
            if (kind == kKWShort && UnsignedShort(fieldId) && (v < 0 || v > 0xFFFF)) return -1;
            if (kind == kKWShort) *static_cast<int16_t*>(value) = static_cast<int16_t>(v);
            else *static_cast<int32_t*>(value) = v;
            return 0;
        }
        case kKWString: {
            unsigned char* s = static_cast<unsigned char*>(value);
            if (!mForm->GetString(box, s, kMaxValue) || s[0] == 0) return 1;
            // A string of exactly " - " is treated like an empty one.
            if (s[0] == 3 && std::memcmp(s + 1, " - ", 3) == 0) return 1;
            return 0;
        }
        default:
            return 0;
    }
}

int CKWForm::GetSetItems(int intoForm) {
    if (mIniFile == nullptr) return 1;
    if (intoForm) {
        for (int t = 0; mTables != nullptr && mTables[t] != nullptr; ++t) {
            for (tKeyWordList* e = mTables[t]; e->keyword[0] != 0; ++e) {
                // A keyword no field shows is left to the text, as on writing.
                if (e->id <= 0) continue;
                char keyword[13];
                // The table's keyword field may use all 12 bytes without a closing zero, so it is
                // copied and ended here.
                std::memcpy(keyword, e->keyword, 12);
                keyword[12] = 0;
                char text[kMaxValue + 1];
                // A keyword that is not in the text leaves its field as it is.
                if (mIniFile->GetIniKWValue(mSection, keyword, text, kMaxValue) != 0) continue;
                switch (e->kind) {
                    case kKWShort: {
                        const long n = std::strtol(text, nullptr, 10);
                        // A negative one is the same 16 bits written signed
                        // (-25536 for 40000); one beyond both ranges is shown as
                        // written, not as the number it would wrap to.
                        if (UnsignedShort(e->id) && (n < -0x8000 || n > 0xFFFF)) {
                            // For example, 70000 is shown as 70000. If it is left so, GetFld
                            // answers -1 on writing and the line keeps its text.
                            if (CBox* box = mForm ? mForm->GetBoxPtr(static_cast<int16_t>(e->id), 0, 1) : nullptr)
                                mForm->SetText(box, text, static_cast<int32_t>(std::strlen(text)));
                            break;
                        }
                        int16_t v = static_cast<int16_t>(n);
                        SetFld(e->id, e->kind, &v);
                        break;
                    }
                    case kKWLong: {
                        int32_t v = static_cast<int32_t>(std::strtol(text, nullptr, 10));
                        SetFld(e->id, e->kind, &v);
                        break;
                    }
                    case kKWString: {
                        unsigned char s[kMaxValue + 1];
                        const size_t n = std::strlen(text);
                        s[0] = static_cast<unsigned char>(n > kMaxValue ? kMaxValue : n);
                        std::memcpy(s + 1, text, s[0]);
                        SetFld(e->id, e->kind, s);
                        break;
                    }
                    default:
                        break;
                }
            }
        }
        return 1;
    }

    const char* section = mSection[0] != 0 ? mSection : nullptr;
    for (int t = 0; mTables != nullptr && mTables[t] != nullptr; ++t) {
        int last = 0;
        for (tKeyWordList* e = mTables[t]; e->keyword[0] != 0; ++e) {
            if (e->id <= 0) continue;
            char keyword[13];
            std::memcpy(keyword, e->keyword, 12);
            keyword[12] = 0;
            union {
                int16_t s;
                int32_t l;
                unsigned char p[kMaxValue + 1];
            } value{};
            const bool asUnsigned = e->kind == kKWShort && UnsignedShort(e->id);
            const int got = GetFld(e->id, e->kind, &value);
            if (got == 1) {
                // A blank field removes its line rather than leaving a keyword with an empty
                // value.
                last = mIniFile->DeleteIniKW(section, keyword);
            } else if (got < 0 || SameAsText(keyword, e->kind, &value, asUnsigned)) {
                // The text already says this (or is to stay): its line stays
                // exactly as written.
                last = 0;
            } else if (e->kind == kKWShort) {
                // The unsigned form is written without sign, so bits that read as -25536 go into
                // the text as 40000.
                last = mIniFile->SetIniKWInt(section, keyword, asUnsigned ? int{static_cast<uint16_t>(value.s)} : value.s);
            } else if (e->kind == kKWLong) {
                last = mIniFile->SetIniKWLong(section, keyword, value.l);
            } else if (e->kind == kKWString) {
                last = mIniFile->SetIniKWPStr(section, keyword, value.p);
            }
        }
        if (last != 0) break;
    }

    // The keyword text may have moved while it was edited.
    mText = mIniFile->Text();
    mIniFile->Close(0);
    const int saved = SaveHandle(mText);
    mIniFile->Open(mText);
    if (saved != 0) {
        // The error dialog takes a counted string, so the path is read as a C string of limited
        // length and then copied behind its length byte.
        unsigned char path[128] = {0};
        if (mFile != nullptr) {
            char c[128] = {0};
            mFile->GetPath(c, 127);
            path[0] = static_cast<unsigned char>(std::strlen(c));
            std::memcpy(path + 1, c, path[0]);
        }
        ErrorDialog(saved, path);
        return 0;
    }
    return 1;
}

// Compares as numbers for the numeric kinds, so "007" matches 7 and keeps its spelling. A keyword
// missing from the text never matches and is therefore written.
bool CKWForm::SameAsText(const char* keyword, int16_t kind, const void* value, bool unsignedShort) {
    char text[kMaxValue + 1];
    if (mIniFile->GetIniKWValue(mSection, keyword, text, kMaxValue) != 0) return false;
    switch (kind) {
        case kKWShort:
            // An unsigned one written signed (-25536 for 40000) is written again.
            if (unsignedShort)
                return std::strtol(text, nullptr, 10) == static_cast<uint16_t>(*static_cast<const int16_t*>(value));
            // The text is narrowed in the same way as on loading: 70000 was loaded as 4464 and
            // compares equal to 4464 here, so an untouched field does not rewrite its line.
            return static_cast<int16_t>(std::atoi(text)) == *static_cast<const int16_t*>(value);
        case kKWLong:
            return static_cast<int32_t>(std::strtol(text, nullptr, 10)) == *static_cast<const int32_t*>(value);
        case kKWString: {
            const unsigned char* s = static_cast<const unsigned char*>(value);
            return std::strlen(text) == s[0] && std::memcmp(text, s + 1, s[0]) == 0;
        }
        default:
            return false;
    }
}

int CKWForm::SaveHandle(TQHandle text) {
    // Without a file there is nothing to write to; this counts as success and the edited text
    // stays in the handle.
    if (mFile == nullptr) return 0;
    if (text == 0) return kPropErrOutOfMemory;
    const uint32_t length = TQGetHandleSize(text);
    const void* bytes = TQLock(text, nullptr);
    if (bytes == nullptr && length != 0) return kPropErrOutOfMemory;
    const int result = WriteWhole(mFile, bytes, length);
    if (bytes != nullptr) TQUnLock(text, 0);
    return result;
}

void CKWForm::BuildPopupFromHandle(int16_t fieldId, TQHandle list) {
    // An empty list leaves the field's present choices in place.
    if (list == 0 || TQGetHandleSize(list) == 0 || mForm == nullptr) return;
    CBox* box = mForm->GetBoxPtr(fieldId, 0, 1);
    if (box == nullptr) return;
    const void* bytes = TQLock(list, nullptr);
    if (bytes == nullptr) return;
    box->SetExtraData(kExtraChoiceText, bytes, static_cast<int32_t>(TQGetHandleSize(list)));
    TQUnLock(list, 0);
}

int CKWForm::BuildPopupFromFileDir(CFile* folder, int16_t fieldId, ConstStringPtr suffix, int addNone) {
    if (mForm == nullptr || mForm->GetBoxPtr(fieldId, 0, 1) == nullptr) return 0;
    if (folder == nullptr) return kFileProgramError;
    std::string wanted;
    if (suffix != nullptr) wanted.assign(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
    // The suffix and the extensions are both put in upper case, so the match ignores case.
    for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    TQHandle list = TQNewHandle(0);
    int16_t arrayResult = 0;
    auto* names = new CStringPtrArray(&arrayResult);
    if (list == 0 || names == nullptr || arrayResult != 0) {
        if (list != 0) TQDispose(&list);
        if (names != nullptr) names->Dispose();
        return kFileNoMemory;
    }

    tFindResultsC found{};
    int result = folder->FindFirst(&found, 0);
    while (result == 0) {
        const std::string name(found.name);
        if ((found.flags & kFindDirectory) == 0 && name != "." && name != "..") {
            // The extension runs from the first dot and includes it: "a.b.txt" has ".B.TXT" and
            // does not match ".txt", while "color.txt" becomes the entry "color.TXT;".
            const size_t dot = name.find('.');
            if (dot != std::string::npos) {
                std::string ext = name.substr(dot);
                for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (ext == wanted) {
                    std::string entry = name.substr(0, dot) + ext + ";";
                    if (entry.size() > kMaxChoiceEntry) entry.resize(kMaxChoiceEntry);
                    names->Insert(entry.c_str());
                }
            }
        }
        result = folder->FindNext(&found);
    }
    folder->FindClose();
    // Running out of entries is the normal end of the search. Any other error is returned, but the
    // names found up to then still go into the list.
    if (result == kFileEOF) result = 0;

    // The names are sorted before they are joined, since the search promises no order. The entry
    // for no choice is added afterwards and so comes last.
    names->Sort(CStringPtrArray::StringSorter);
    for (int32_t i = 0; i < names->GetSize(); ++i)
        if (ConstStringPtr s = names->GetString(i)) TQPtrAndHandle(s + 1, list, s[0]);
    if (addNone) TQPtrAndHandle(kNoChoiceEntry, list, std::strlen(kNoChoiceEntry));
    BuildPopupFromHandle(fieldId, list);
    TQDispose(&list);
    names->Dispose();
    return result;
}

int CKWForm::BuildPopupFromDir(int16_t fieldId, ConstStringPtr folderName, ConstStringPtr suffix, int addNone) {
    CFile* folder = NewDiskFile();
    if (folder == nullptr) return kFileNoMemory;
    // The folder is found from the home folder, and then from folderName when one is given. The
    // folder object is disposed of on both ways out.
    int result = folder->IHomeRelative();
    if (result == 0 && folderName != nullptr) result = folder->IRelative(folderName);
    if (result != 0) {
        folder->Dispose();
        return kFileNoMemory;
    }
    result = BuildPopupFromFileDir(folder, fieldId, suffix, addNone);
    folder->Dispose();
    return result;
}

void CKWForm::UpdateMenus() {
    if (gMenuBar != nullptr) {
        gMenuBar->EnableCmd(kCmdSaveAs);
        // This command is enabled just while the form has a file.
        if (mFile != nullptr) gMenuBar->EnableCmd(kCmdSave);
    }
    CFormDialog::UpdateMenus();
}

long CKWForm::DoCommand(long cmd) {
    switch (cmd) {
        // This form gives the two its own meanings: kCmdSave asks for the file
        // to write to, then closes with OK; kCmdSaveAs closes with OK when the
        // form changed, with Cancel otherwise.
        case kCmdSave: {
            CFile* chosen = NewDiskFile();
            if (chosen == nullptr) return 1;
            if (chosen->IByDialog(0, pickSave, 5, nullptr) != 0) {
                chosen->Dispose();
                return 1;
            }
            int e = 0;
            if (!chosen->Exists()) {
                e = chosen->Create();
                // The keyword text holds settings, passwords among them: a file
                // made here is the user's alone (a chosen existing one keeps its mode).
                char winPath[280];
                std::string native;
                if (e == 0 && chosen->GetPath(winPath, 256) == 0 && QvPathToNative(winPath, native))
                    ::chmod(native.c_str(), 0600);
            }
            // Opening for writing and closing again tests the chosen file before it replaces the
            // current one. If this fails, or the user cancels, mFile is unchanged and the dialog
            // stays open.
            if (e == 0) e = chosen->Open(fsWrite, shareReadWrite);
            if (e == 0) e = chosen->Close(0);
            if (e != 0) {
                chosen->Dispose();
                return 1;
            }
            // SaveHandle writes to mFile, so the new file has to be in place before OK is issued.
            if (mFile != nullptr) mFile->Dispose();
            mFile = chosen;
            if (mForm != nullptr) mForm->FldComplete();
            CFormDialog::DoCommand(kCmdDialogOK);
            return 1;
        }
        case kCmdSaveAs:
            // The field being edited is completed first, so that IsDirty is asked about the
            // finished form.
            if (mForm != nullptr) mForm->FldComplete();
            CFormDialog::DoCommand(mForm != nullptr && mForm->IsDirty() ? kCmdDialogOK : kCmdDialogCancel);
            return 1;
        default:
            return CFormDialog::DoCommand(cmd);
    }
}
