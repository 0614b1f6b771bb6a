/*
 * Keeps the variable-length parts of one run, either borrowed or owned, behind setters that answer
 * 1 or 0. Strings, text and object data go through CBytes, where a non-null ref wins over the
 * owned block, so storing one form clears the other; the tab list does the same with its own
 * members. Among these setters just the text ones change the present flags. Borrowed memory has to
 * stay valid until the value is replaced or Reset is called.
 */
#include "document/runcontainer.h"

#include <cstring>

bool CRunContainer::CBytes::Set(const void* bytes, int32_t length) {
    // Null with no length passes and gives an owned empty string, which still counts as present.
    // On failure the earlier value stays.
    if (!bytes && length > 0) return false;
    ref = nullptr;
    refLength = 0;
    block.assign(static_cast<const char*>(bytes ? bytes : ""), size_t(length > 0 ? length : 0));
    owned = true;
    return true;
}

bool CRunContainer::CBytes::Set(std::string&& taken) {
    ref = nullptr;
    refLength = 0;
    block = std::move(taken);
    owned = true;
    return true;
}

bool CRunContainer::CBytes::SetRef(const void* bytes, int32_t length) {
    if (!bytes) return false;
    Reset();
    ref = static_cast<const char*>(bytes);
    refLength = length > 0 ? length : 0;
    return true;
}

const char* CRunContainer::CBytes::Get(int32_t* length) const {
    if (ref) {
        if (length) *length = refLength;
        return ref;
    }
    if (owned) {
        if (length) *length = int32_t(block.size());
        return block.data();
    }
    if (length) *length = 0;
    return nullptr;
}

void CRunContainer::CBytes::Reset() {
    ref = nullptr;
    refLength = 0;
    // The memory of a long block goes with it; a short one lives inside the
    // string, and most of a run's strings were never set.
    if (block.capacity() > std::string().capacity()) std::string().swap(block);
    else block.clear();
    owned = false;
}

void CRunContainer::Reset() {
    for (CBytes* s : {&text, &objData, &styleName, &fontName, &numFontName, &revAuthor, &revURL,
                      &revComment, &objComment, &attachName, &linkDest, &linkTarget, &linkTitle})
        s->Reset();
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    if (tabsOwned.capacity()) std::vector<int16_t>().swap(tabsOwned);
    tabsRef = nullptr;
    tabCount = 0;
    present = 0;
}

int CRunContainer::SetText(const char* bytes, int32_t length) {
    // An answer of 0 can therefore mean that the text was removed, not that nothing changed.
    if (length <= 0) {
        text.Reset();
        present &= uint8_t(~kRunHasText);
        return 0;
    }
    // Null bytes with a positive length fail here, leaving the earlier text and its flag in place.
    if (!text.Set(bytes, length)) return 0;
    present |= kRunHasText;
    return 1;
}

int CRunContainer::SetTextRef(const char* bytes, int32_t length) {
    // Unlike SetText, an empty call does not clear: the text already held remains.
    if (!bytes || length <= 0) return 0;
    text.SetRef(bytes, length);
    present |= kRunHasText;
    return 1;
}

const char* CRunContainer::GetTextRef(int32_t* length) const { return text.Get(length); }

int CRunContainer::SetTabList(const int16_t* tabs, int32_t count) {
    if (!tabs || count <= 0) return 0;
    tabsOwned.assign(tabs, tabs + count);
    tabsRef = nullptr;
    tabCount = count;
    return 1;
}

int CRunContainer::SetTabListRef(const int16_t* tabs, int32_t count) {
    if (!tabs || count <= 0) return 0;
    tabsOwned.clear();
    tabsRef = tabs;
    tabCount = count;
    return 1;
}

const int16_t* CRunContainer::GetTabListRef(int32_t* count) const {
    // The count is reported as 0 whenever there is no list, whatever tabCount holds.
    const int16_t* p = tabsRef ? tabsRef : (tabsOwned.empty() ? nullptr : tabsOwned.data());
    if (count) *count = p ? tabCount : 0;
    return p;
}

int CRunContainer::SetObjData(const void* bytes, int32_t length) {
    // Empty input is refused and keeps the old data. The object flag is not set here; that is left
    // to SetObject.
    if (!bytes || length <= 0) return 0;
    return objData.Set(bytes, length) ? 1 : 0;
}

int CRunContainer::SetObjDataRef(const void* bytes, int32_t length) {
    if (!bytes || length <= 0) return 0;
    return objData.SetRef(bytes, length) ? 1 : 0;
}

const void* CRunContainer::GetObjDataRef(int32_t* length) const { return objData.Get(length); }

// The stored length counts the terminating zero, so "Arial" takes 6 bytes and an owned copy ends
// in its own zero. Null answers 0 and keeps the earlier string.
#define QV_RUN_STRING(Name, member)                                                         \
    int CRunContainer::Set##Name(const char* s) {                                           \
        if (!s) return 0;                                                                   \
        return member.Set(s, int32_t(std::strlen(s) + 1)) ? 1 : 0;                          \
    }                                                                                       \
    int CRunContainer::Set##Name##Ref(const char* s) {                                      \
        if (!s) return 0;                                                                   \
        return member.SetRef(s, int32_t(std::strlen(s) + 1)) ? 1 : 0;                       \
    }                                                                                       \
    const char* CRunContainer::Get##Name##Ref() const { return member.Get(nullptr); }
QV_RUN_STRING(StyleName, styleName)
QV_RUN_STRING(FontName, fontName)
QV_RUN_STRING(NumFontName, numFontName)
QV_RUN_STRING(RevAuthor, revAuthor)
QV_RUN_STRING(RevURL, revURL)
QV_RUN_STRING(RevComment, revComment)
QV_RUN_STRING(ObjComment, objComment)
QV_RUN_STRING(AttachName, attachName)
QV_RUN_STRING(LinkDest, linkDest)
QV_RUN_STRING(LinkTarget, linkTarget)
QV_RUN_STRING(LinkTitle, linkTitle)
#undef QV_RUN_STRING
