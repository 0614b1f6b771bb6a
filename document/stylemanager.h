// The style manager: everything that describes a document apart from its
// characters. It keeps the run list tiling the text as the text changes, one
// copy of each distinct style, font, numbering format and revision (shared
// by value, counted by reference), the table of body objects, applies style
// changes to ranges and answers which attributes a range has in common.
#pragma once

#include <cstdint>

#include "document/bodyobjects.h"
#include "document/editprop.h"
#include "document/runcallbacks.h"
#include "document/styleprops.h"
#include "document/styles.h"

class CDocOwner;

struct tStyleManagerStats {
    int32_t fonts = 0;
    int32_t numSpecs = 0;
    int32_t revisions = 0;
    int32_t styles = 0;
    int32_t objects = 0;
    int32_t runs = 0;
};

class CStyleManager {
public:
    CStyleManager() = default;
    CStyleManager(const CStyleManager&) = delete;
    CStyleManager& operator=(const CStyleManager&) = delete;
    ~CStyleManager() { DisposeDataTables(); }

    void SetOwner(CDocOwner* owner) { pane = owner; }
    CDocOwner* GetOwner() const { return pane; }
    void DisposeDataTables();

    // ---- Runs ----
    CStyleRun* FirstRun() const { return runHead; }
    CStyleRun* LastRun() const { return runTail; }
    int32_t RunCount() const { return runCount; }
    CStyleRun* RunFromOffset(int32_t offset, int atBoundary, int32_t* runStart) const;
    CStyle* StyleFromOffset(int32_t offset, int atBoundary) const;
    void ContentChanged(int32_t offset, int32_t length);
    void ChangeStyle(int32_t start, int32_t end, CStyle* style, const tStyleModeSet* set, CBodyObject** object,
                     int relayout);
    int InsertRun(CStyleRun* run, CStyleRun* after);
    int AppendRun(CStyleRun* run);
    int DeleteRun(CStyleRun** run);
    void MergeSameStyleRuns(CStyleRun* run);
    // Calls the callback for each piece of the runs within [start, end).
    void ForEachRun(int32_t start, int32_t end, CRunCallback& callback);

    // ---- Styles and properties ----
    void ModifyStyle(CStyle* target, const tStyleModeSet* set, const CStyle* given, int firstRun);
    int StyleArrayOperate(CStyle** runStyle, const CStyle* given, const tStyleModeSet* set, int firstRun);
    void GetContinuousTextStyle(CTextStyle* result, tStyleModeSet* set);
    void GetContinuousTextStyle(CTextStyle* result, tStyleModeSet* set, int32_t start, int32_t end);
    void GetContinuousStyleCallBack(const char* bytes, int32_t length, CStyleRun* run, tGetStyleInfo* info);

    int AddStyle(CStyle** style);
    int AddFont(CFontDef** font);
    int AddNumSpec(CNumSpec** spec);
    int AddRevision(CRevDef** rev);
    int AddObject(CBodyObject** object);
    int DeleteStyle(CStyle** style);
    int DeleteObject(CBodyObject** object);
    int DeleteFont(CFontDef** font);
    int DeleteNumSpec(CNumSpec** spec);
    int DeleteRevision(CRevDef** rev);

    CStyle* DuplicateStyle(const CStyle* style);
    static CStyle* NewStyleByClass(int32_t classId);
    static CBodyObject* NewObjectByClass(int32_t classId);

    // ---- Batches and file names ----
    int InsertStyleBegin(int32_t offset);
    void InsertStyleEnd();
    int NewObjFileName(char* buffer, int32_t size, int32_t type);
    int EnsureAttachmentNameIsUnique(const char* name, char* buffer, int32_t size);
    void UpdateStats();

    const tStyleManagerStats& Stats() const { return stats; }
    const CPropTable<CStyle>& Styles() const { return styles; }
    const CPropTable<CFontDef>& Fonts() const { return fonts; }
    const CPropTable<CNumSpec>& NumSpecs() const { return numSpecs; }
    const CPropTable<CRevDef>& Revisions() const { return revisions; }
    const CPropTable<CBodyObject>& Objects() const { return objects; }
    bool HasRun(const CStyleRun* run) const { return run && run->ownerTable == &runHead; }

private:
    int32_t TextLength() const;
    void ReleaseStyle(CStyle* style);
    void ReleaseObject(CBodyObject* object);
    void LinkRunAfter(CStyleRun* run, CStyleRun* after);
    void RegisterRun(CStyleRun* run);
    int CheckIfAttachmentNameIsUniqueAndMunge(char* name, int32_t size);

    CDocOwner* pane = nullptr;
    CPropTable<CBodyObject> objects;
    CPropTable<CFontDef> fonts;
    CPropTable<CNumSpec> numSpecs;
    CPropTable<CRevDef> revisions;
    CPropTable<CStyle> styles;
    CStyleRun* runHead = nullptr;
    CStyleRun* runTail = nullptr;
    int32_t runCount = 0;
    tStyleManagerStats stats;
    uint16_t nameCounter = 0;
    int32_t recalcStart = -1;
    int32_t recalcEnd = -1;
    int32_t batchDepth = 0;
    uint16_t faceToggleMask = 0;
    uint32_t attrToggleMask = 0;
};

// Makes a file name for data of a type: the name without its suffix, at most
// size - 4 bytes of its end, one path component, with the type's file suffix.
// 0, or -1 on bad arguments or when the suffix does not fit.
int ConformFileNameToDropDataType(const char* name, char* buffer, int32_t size, int32_t type);
