// Document content into and out of document parcels: copying a range run by
// run with its styles and body objects, and inserting a parcel's content at an
// offset, the single road by which pasted, dropped, restored and undone
// content enters the document.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/docimage.h"
#include "document/runcontainer.h"
#include "editor/doceditpane.h"
#include "editor/edithost.h"
#include "foundation/handles.h"

namespace {
// Reads four bytes, highest first: 00 00 01 02 gives 258. This is the order in which
// ObjectToContainer writes a picture's registry id. The caller must have checked that four bytes
// are there.
uint32_t ReadBE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Flattens a style into a container: shared attributes go into the record first, then those of its
// class. Names, font and tabs do not fit in the record and are set on the container separately.
// The casts rely on ClassID telling the real type.
void StyleToContainer(const CStyle* s, CRunContainer* c) {
    tCmpStylRec r;
    r.classID = s->ClassID();
    r.attributes = s->attributes;
    r.alignment = int16_t(s->alignment);
    r.leftMargin = s->leftMargin;
    r.rightMargin = s->rightMargin;
    r.textColour = s->foreColour;
    r.backColour = s->backColour;
    r.paraSpacing = s->paraSpacing;
    r.leftIndent = s->leftIndent;
    r.rightIndent = s->rightIndent;
    r.firstIndent = s->firstIndent;
    r.lineSpacing = s->lineSpacing;
    r.visible = int16_t(s->visible);
    switch (r.classID) {
    case kClassTextStyle: {
        auto* t = static_cast<const CTextStyle*>(s);
        r.face = t->face;
        r.size = t->size;
        if (t->font) {
            tCmpFontRec f;
            // The record's charset is a signed 16-bit number, so 65001 travels as -535.
            // StyleFromContainer casts it back to unsigned and gets 65001 again.
            f.charset = int16_t(t->font->charset);
            f.rightToLeft = int16_t(t->font->direction);
            f.joined = int16_t(t->font->contextSensitive);
            c->SetFont(f);
            if (t->font->name) c->SetFontName(t->font->name->c_str());
        }
        break;
    }
    case kClassPictureStyle: {
        auto* p = static_cast<const CPictureStyle*>(s);
        r.pictAlign = int16_t(p->pictAlign);
        r.SetPictSpace(p->space);
        break;
    }
    case kClassRuleStyle: {
        auto* p = static_cast<const CRuleStyle*>(s);
        r.ruleHeight = p->ruleHeight;
        r.ruleWidth = p->ruleWidth;
        break;
    }
    case kClassTableStyle: {
        auto* p = static_cast<const CTableStyle*>(s);
        // The seven table values share one array: slots 0 to 2 take the longs, 3 to 6 the shorts.
        // The longs are narrowed to 16 bits, and the reader widens them without sign, so 40000
        // travels as -25536 and comes back as 40000.
        for (int i = 0; i < 3; ++i) r.SetTableValue(i, int16_t(p->longs[i]));
        for (int i = 0; i < 4; ++i) r.SetTableValue(3 + i, p->shorts[i]);
        r.SetTableColour(p->tableColour);
        break;
    }
    default: break;
    }
    // The record is handed over after the switch, because the class cases still fill parts of it.
    c->SetStyle(r);
    if (s->name) c->SetStyleName(s->name->c_str());
    // The smaller of the two counts is used, so that a tabCount larger than the list does not read
    // past its end.
    if (s->tabCount > 0 && !s->tabs.empty())
        c->SetTabList(s->tabs.data(), std::min<int32_t>(s->tabCount, int32_t(s->tabs.size())));
}

// Flattens a body object: common fields into the record, the rest into the container's data and
// strings by class. For pictures the parcel's content type decides what the data is: a live
// image's id, a copy of the picture's bytes, or nothing but name, CRC and comment.
void ObjectToContainer(const CBodyObject* o, CRunContainer* c, CDocParcel* parcel, tParcelContentType type) {
    tCmpObjRec r;
    r.classID = o->ClassID();
    r.dataType = int16_t(o->dataType);
    r.height = o->height;
    r.width = o->width;
    r.attachIndex = o->attachIndex;
    if (o->attachName) {
        c->SetAttachName(o->attachName->c_str());
    } else if (r.classID == kClassBodyPicture) {
        // A picture is attached under its image's name.
        const CDocImage* image = static_cast<const CBodyPicture*>(o)->GetImage();
        if (image && image->AttachName()) c->SetAttachName(image->AttachName()->c_str());
    }
    switch (r.classID) {
    case kClassBodyPicture: {
        auto* p = static_cast<const CBodyPicture*>(o);
        CDocImage* image = p->GetImage();
        // The live image gives the CRC where there is one. A picture without an image passes on
        // the CRC it was given when it was inserted.
        r.crc = image ? image->GetCRC() : p->crc;
        if (p->comment) c->SetObjComment(p->comment->c_str());
        // Runs-only content stays within the process, so the picture travels as the four bytes of
        // its registry id, and the parcel is told to hold that picture. InsertParcelRun looks the
        // image up by the same id.
        if (type == kContentRunsOnly && image) {
            const uint32_t id = image->GetRegistryID();
            const uint8_t bytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
            c->SetObjData(bytes, 4);
            parcel->HoldPicture(id);
        } else if (type == kContentWithSource && image) {
            TQHandle data = 0;
            int32_t dataType = 0;
            uint32_t fileType = 0;
            // GetData answers 0 with a copy of the picture's bytes, which is
            // ours to free once the container holds them.
            if (image->GetData(&data, &dataType, &fileType) == 0 && data) {
                c->SetObjData(TQLock(data, nullptr), int32_t(TQGetHandleSize(data)));
                TQUnLock(data, 0);
            }
            if (data) TQDispose(&data);
        }
        break;
    }
    case kClassBodyLink: {
        auto* l = static_cast<const CBodyLink*>(o);
        tCmpLinkRec link;
        link.flags = l->linkFlags;
        uint8_t bytes[14];
        EncodeCmpLink(link, bytes);
        // The fixed 14 bytes carry the flags, and the reader ignores a shorter block. Target
        // address, window and title go separately, and just where the link has them.
        c->SetObjData(bytes, sizeof bytes);
        if (l->targetURL) c->SetLinkDest(l->targetURL->c_str());
        if (l->targetWind) c->SetLinkTarget(l->targetWind->c_str());
        if (l->title) c->SetLinkTitle(l->title->c_str());
        break;
    }
    case kClassBodyLabel: {
        auto* l = static_cast<const CBodyLabel*>(o);
        if (l->labelName) c->SetObjData(l->labelName->data(), int32_t(l->labelName->size()));
        break;
    }
    case kClassBodyTable: {
        auto* t = static_cast<const CBodyTable*>(o);
        tCmpTableData d;
        d.rows = t->rows;
        d.width = {t->tableWidth.pixels, t->tableWidth.percent};
        // A column's width is kept as both pixels and percent, in column order; the reader makes
        // as many columns as there are widths here.
        for (int32_t i = 0; i < t->columns; ++i) {
            const tCmpTblWidth w = t->GetColumnWidth(i);
            d.columns.push_back({w.pixels, w.percent});
        }
        const std::vector<uint8_t> bytes = EncodeCmpTableData(d);
        c->SetObjData(bytes.data(), int32_t(bytes.size()));
        break;
    }
    case kClassBodyCell: {
        auto* t = static_cast<const CBodyCell*>(o);
        const std::vector<uint8_t> bytes = EncodeCmpCellData({t->cellFlags, t->columnSpan, t->rowSpan});
        c->SetObjData(bytes.data(), int32_t(bytes.size()));
        break;
    }
    case kClassBodyParaRenum: {
        const std::vector<uint8_t> bytes = EncodeCmpRenumData(static_cast<const CBodyParaRenum*>(o)->newNumber);
        c->SetObjData(bytes.data(), int32_t(bytes.size()));
        break;
    }
    default: break;
    }
    // Set last, since the picture case above still puts the CRC into the record.
    c->SetObject(r);
}

// A style of the record's class filled from the record.
CStyle* StyleFromContainer(const CRunContainer& c, int quoted) {
    tCmpStylRec r;
    // Null is the answer both for a container without a style and for a class that cannot be made;
    // InsertParcelRun then uses a copy of the base text style. A style that is returned belongs to
    // the caller.
    if (!c.GetStyle(&r)) return nullptr;
    CStyle* s = CStyleManager::NewStyleByClass(r.classID);
    if (!s) return nullptr;
    if (const char* name = c.GetStyleNameRef()) s->SetName(name, int32_t(std::strlen(name)));
    // The URL-text mark is not carried over. The quoted mark is added when the insertion is a
    // quotation; otherwise the record's attributes stand.
    s->SetAttrs((r.attributes & ~kAttrURLText) | (quoted ? kAttrQuoted : 0));
    s->alignment = r.alignment;
    s->leftMargin = r.leftMargin;
    s->rightMargin = r.rightMargin;
    s->foreColour = r.textColour;
    s->backColour = r.backColour;
    s->paraSpacing = r.paraSpacing;
    s->leftIndent = r.leftIndent;
    s->rightIndent = r.rightIndent;
    s->firstIndent = r.firstIndent;
    int32_t tabCount = 0;
    if (const int16_t* tabs = c.GetTabListRef(&tabCount); tabs && tabCount > 0) s->CopyTabList(tabs, tabCount);
    // Line spacing and visibility are restored by class, though StyleToContainer records them for
    // every style: text takes the spacing alone, markers, page breaks and rules take both, and
    // pictures and tables keep what their new style started with.
    switch (r.classID) {
    case kClassTextStyle: {
        auto* t = static_cast<CTextStyle*>(s);
        t->face = r.face;
        t->size = r.size;
        t->lineSpacing = r.lineSpacing;
        tCmpFontRec f;
        if (c.GetFont(&f)) {
            auto* font = new CFontDef;
            // A charset of 20000 is not copied, and the font then keeps the one that CFontDef
            // starts with.
            if (uint16_t(f.charset) != 20000) font->charset = uint16_t(f.charset);
            font->direction = f.rightToLeft;
            font->contextSensitive = f.joined;
            if (const char* name = c.GetFontNameRef()) font->SetName(name, int32_t(std::strlen(name)));
            // The index is derived from the name, so the name has to be set first.
            font->SetIndexFromName();
            t->SetFont(&font);
        }
        break;
    }
    case kClassPictureStyle: {
        auto* p = static_cast<CPictureStyle*>(s);
        p->pictAlign = r.pictAlign;
        // A negative spacing leaves the new style's own value in place.
        if (r.PictSpace() >= 0) p->space = r.PictSpace();
        break;
    }
    case kClassMarkerStyle:
    case kClassPageBreakStyle:
        s->visible = uint32_t(r.visible);
        s->lineSpacing = r.lineSpacing;
        break;
    case kClassRuleStyle: {
        auto* p = static_cast<CRuleStyle*>(s);
        p->ruleHeight = r.ruleHeight;
        p->ruleWidth = r.ruleWidth;
        p->visible = uint32_t(r.visible);
        p->lineSpacing = r.lineSpacing;
        break;
    }
    case kClassTableStyle: {
        auto* p = static_cast<CTableStyle*>(s);
        for (int i = 0; i < 3; ++i) p->longs[i] = uint32_t(uint16_t(r.TableValue(i)));
        for (int i = 0; i < 4; ++i) p->shorts[i] = r.TableValue(3 + i);
        p->tableColour = r.TableColour();
        break;
    }
    default: break;
    }
    return s;
}

// Tells whether the modes cover enough for a style to be taken whole instead of being laid over
// the base style. The text and paragraph words need all the tested bits: a text word of 0x8A fails
// because bit 1 is missing, while 0xFF passes.
bool IsCompleteModeSet(const tStyleModeSet& m) {
    return (m.attr & 0x10) && (m.text & 0x8B) == 0x8B && (m.para & 0x3F9) == 0x3F9;
}
}  // namespace

// ---- Copying ----

int CDocEditPane::CopyToParcel(int32_t start, int32_t length, CDocParcel* parcel, tParcelContentType type) {
    if (!parcel || !parcel->CreateContent()) return 0;
    parcel->SetContentType(type);
    parcel->SetStyleMode(kCompleteStyleModeSet);
    if (type == kContentWithSource) {
        // The host is asked for the address once, and the answer is kept for later copies. Without
        // a host the parcel gets -1 for both ids and 0 for the connection.
        if (!documentURLFetched && host) {
            documentURL = host->GetDocumentURL();
            documentURLFetched = 1;
        }
        parcel->SetSourceInfo(documentURL.c_str(), int16_t(host ? host->MyObjID() : -1),
                              int16_t(host ? host->MyIndex() : -1), host ? host->MyConnectPtr() : 0);
    } else if (type == kContentStyleStorage) {
        tCmpDocPropRec r;
        r.viewMode = int16_t(docProps.viewMode);
        r.pageParam1 = authorPageWidth;
        r.pageParam2 = authorPageHeight;
        r.backFlags = docProps.bgFlags;
        r.backColour = docProps.bgColour;
        // The order is top, left, bottom, right, which differs from RECT's; ApplyParcelDocProps
        // swaps the values back.
        r.margins[0] = int16_t(docProps.margins.top);
        r.margins[1] = int16_t(docProps.margins.left);
        r.margins[2] = int16_t(docProps.margins.bottom);
        r.margins[3] = int16_t(docProps.margins.right);
        parcel->Content()->SetDocProps(r);
    }
    // An empty range is a success just for style storage, where the document properties set above
    // are content in themselves.
    if (length <= 0) return type == kContentStyleStorage ? 1 : 0;
    CCopyParcelCallback callback(this, parcel);
    styleManager.ForEachRun(start, start + length, callback);
    // CopyParcelCallBack calls Finish when a run cannot be copied, so a callback that is done
    // after the walk means the copy failed.
    return callback.IsDone() ? 0 : 1;
}

// Turns one run into a container and appends it to the parcel, or appends it under a style already
// there. On failure it finishes the callback, which makes CopyToParcel answer 0.
void CDocEditPane::CopyParcelCallBack(CRunCallback* callback, tRunTransfer* transfer, CDocParcel* parcel) {
    if (!transfer || !parcel || !parcel->Content()) {
        if (callback) callback->Finish();
        return;
    }
    // Style storage carries the runs without their text.
    const char* runText = parcel->GetContentType() != kContentStyleStorage ? transfer->text : nullptr;
    // A run of a style an earlier run of this copy had comes to the same there.
    tCopiedStyles* copied = transfer->style && !transfer->object ? transfer->copied : nullptr;
    // Styles are matched by pointer, not by content, so this holds for the length of one copy.
    // Runs with an object do not take this road, because their object has to be flattened as well.
    if (copied)
        for (const auto& [style, appended] : *copied)
            if (style == transfer->style) {
                if (parcel->Content()->AppendStyleRunAs(runText, transfer->length, appended) != 1 && callback)
                    callback->Finish();
                return;
            }
    CRunContainer c;
    // The length is set even when the text is left out: in style storage it is what tells how many
    // characters the run dresses.
    c.length = transfer->length;
    if (runText) c.SetTextRef(runText, transfer->length);
    if (transfer->style) StyleToContainer(transfer->style, &c);
    if (transfer->object) ObjectToContainer(transfer->object, &c, parcel, parcel->GetContentType());
    CDocExchange::tAppendedStyle appended;
    if (parcel->Content()->AppendStyleRun(&c, &appended) != 1) {
        if (callback) callback->Finish();
    } else if (copied && appended.styleIndex >= 0 && copied->size() < 32) {
        // The list stops growing at 32 entries, which bounds the search made for later runs.
        // Styles beyond that are flattened anew for each run, with the same result.
        copied->emplace_back(transfer->style, appended);
    }
}

// ---- Inserting ----

void CDocEditPane::ApplyParcelDocProps(CDocParcel* parcel) {
    tCmpDocPropRec r;
    tCmpObjRec background;
    // A parcel without document properties leaves the pane's as they are.
    if (!parcel->GetDocProps(&r, &background)) return;
    SetInitialPageParams(r.viewMode, r.pageParam1, r.pageParam2);
    docProps.viewMode = r.viewMode;
    // A page parameter below 1 does not replace the present value.
    if (r.pageParam1 >= 1) docProps.firstPageParam = r.pageParam1;
    if (r.pageParam2 >= 1) docProps.secondPageParam = r.pageParam2;
    docProps.bgFlags = r.backFlags;
    backgroundModes = r.backFlags;
    docProps.bgColour = r.backColour;
    // RECT is filled as left, top, right, bottom, hence the indices 1, 0, 3, 2 into margins stored
    // as top, left, bottom, right.
    docProps.margins = RECT{r.margins[1], r.margins[0], r.margins[3], r.margins[2]};
}

// Inserts the text of one run of content with its own style and object at the
// offset. Runs of one insertion follow each other: the run list and the text
// grow in place, and the lines and the selection move once at the end
// (FinishSplice), so that inserting many runs costs no more than their number.
int CDocEditPane::SpliceRun(int32_t offset, const char* bytes, int32_t length, std::unique_ptr<CStyle>* style,
                            std::unique_ptr<CBodyObject>* object) {
    // An offset equal to the text length is allowed and appends. When 0 is returned the style is
    // still the caller's; after success it belongs to the run list and the caller's pointer is
    // empty.
    if (length <= 0 || offset < 0 || offset > textLength || !style || !*style) return 0;
    CStyleRun* after = nullptr;
    // The usual case while a parcel goes in: this text starts where the last one ended, so its run
    // follows that run without a search. HasRun guards against a remembered run that has since
    // left the list.
    if (splice.after && splice.end == offset && styleManager.HasRun(splice.after)) {
        after = splice.after;
    } else if (styleManager.FirstRun()) {
        int32_t rs = 0;
        CStyleRun* r = styleManager.RunFromOffset(offset, 1, &rs);
        if (!r) {
            after = styleManager.LastRun();
        } else if (rs == offset) {
            // At a run's start the new run goes before it. For the first run of the document prev
            // is null, the same value that an empty run list leaves in after.
            after = r->prev;
        } else if (rs + r->length == offset) {
            after = r;
        } else {
            // Inside a run: it is split around the new text (an object's run
            // takes it before its own text, never inside).
            if (r->object) {
                offset = rs;
                after = r->prev;
            } else {
                // With a run of 10 characters at 20 and an offset of 24, the old run keeps 4 and
                // the tail takes 6. Both point to the same style, so a style cannot be taken to
                // belong to a single run.
                auto* tail = new CStyleRun;
                tail->length = rs + r->length - offset;
                tail->style = r->style;
                r->length = offset - rs;
                styleManager.InsertRun(tail, r);
                after = r;
            }
        }
    }
    // Nothing has been released yet, so if the text cannot grow, the style and object stay with
    // the caller.
    if (!text.Insert(bytes, offset, length)) return 0;
    textLength = text.GetLength();
    insertAfterBoundary = 0;
    auto* run = new CStyleRun;
    run->length = length;
    run->style = style->release();
    // An object goes into the run only if its kind matches the class of the run's style. Otherwise
    // it stays in the caller's pointer and is freed there, and the run is plain text.
    if (object && *object && (*object)->GetCompatibleStyleClassID() == run->style->ClassID())
        run->object = object->release();
    styleManager.InsertRun(run, after);
    // The first run of an insertion marks where FinishSplice starts. The run before it is
    // remembered as well, where there is one, so that merging can join the new text to its
    // neighbour.
    if (splice.from < 0) {
        splice.from = offset;
        splice.first = run->prev ? run->prev : run;
    }
    splice.total += length;
    splice.after = run;
    splice.end = offset + length;
    return 1;
}

void CDocEditPane::FinishSplice() {
    // Nothing was spliced, as with style storage, whose runs InsertParcelRun appends without
    // touching the text. Lines and selection then need no shift.
    if (splice.from < 0) return;
    if (styleManager.HasRun(splice.first)) styleManager.MergeSameStyleRuns(splice.first);
    FixLineOffsets(splice.from, splice.total);
    // A selection end at or after the insertion point moves with the text: five characters
    // inserted at 10 take an end at 10 to 15, while one at 9 stays.
    for (tSelectInfo* sel : {&selAnchor, &selActive})
        if (sel->offset >= splice.from) sel->offset += splice.total;
    keepGoalColumn = 1;
    LayoutChanged();
    ClearPrintLayout();
    UpdateStats();
    // The pointers to runs are dropped here, as later edits may remove those runs.
    splice = tSplice{};
}

namespace {

// The object a parcel was copied from: its id, index and connection; -1 ids
// when the parcel does not say.
struct tPastedSource {
    long objectID = -1;
    long index = -1;
    uint32_t connection = 0;
};

tPastedSource PastedSource(const CDocExchange* content) {
    tPastedSource source;
    std::string url;
    int16_t objectID = 0, index = 0;
    if (content->GetSourceInfo(&url, &objectID, &index, &source.connection)) {
        source.objectID = objectID;
        source.index = index;
    }
    return source;
}

// Puts a pasted picture's new image into the pane's document and attaches
// it; false when the pane did not take it.
bool AddPastedImage(CDocEditPane* pane, CDocImage** image, const CDocExchange* content, long attachIndex) {
    // A picture without a name cannot be an attachment: it stays in the
    // document only.
    if (!(*image)->AttachName() || (*image)->AttachName()->empty()) return false;
    // With the source, a picture copied from an object of the same
    // connection has its attachment copied there rather than sent again.
    const tPastedSource source = PastedSource(content);
    // AddImage answers 0 when it took the image. On false the caller still holds the image and
    // links it into the document's list itself.
    return pane->AddImage(image, 1, source.objectID, source.index, attachIndex, source.connection) == 0;
}

}  // namespace

// Brings in run n in three steps: its style, its object, then its text. A run with text is spliced
// in at the offset; one without may dress text already there. The offset moves on by the length
// used, ready for the next run. An answer of 0 makes InsertFromParcel stop.
int CDocEditPane::InsertParcelRun(CDocExchange* content, int32_t n, int32_t* offset, const tStyleModeSet& modes,
                                  const CTextStyle& base, int quoted, int withSource,
                                  tParcelContentType contentType, uint16_t charset, const std::string& sourceURL,
                                  tRunStyleMemo* memo) {
    CRunContainer c;
    int32_t start = 0;
    if (!content->GetStyleRun(n, &c, &start, charset)) return 0;
    // Without this privilege a picture style gives way to the base text style and a picture object
    // is dropped; text that comes with the run still goes in.
    const bool canImages = (editPrivs & 0x4) != 0;
    // A text run whose style in the content an earlier run of this insertion
    // had takes the style that run was given here: built again, it would be
    // the same and give way to it.
    int32_t styleIndex = -1, objectIndex = -1;
    bool memoable = false;
    CStyle* shared = nullptr;
    if (memo && content->GetRunIndices(n, &styleIndex, &objectIndex)) {
        int32_t length = 0;
        // Just a run that has text and no object may share a style: its style goes in through
        // SpliceRun unchanged. Style storage is left out, because its runs are appended and hand
        // over their own style.
        memoable = objectIndex < 0 && contentType != kContentStyleStorage && (c.present & kRunHasText) &&
                   c.GetTextRef(&length) && length > 0;
        // A run with an object may reach the host: what was kept is not trusted after.
        if (objectIndex >= 0) memo->clear();
        if (memoable)
            for (const auto& [index, kept] : *memo)
                if (index == styleIndex) shared = kept;
    }
    std::unique_ptr<CStyle> style;
    if (!shared) {
        tCmpStylRec sr;
        const bool hasStyle = c.GetStyle(&sr) && (canImages || sr.classID != kClassPictureStyle);
        if (hasStyle) {
            std::unique_ptr<CStyle> made(StyleFromContainer(c, quoted));
            // With complete modes the content's style is taken as it is. Otherwise a style of the
            // same class starts from the base, and the attributes named by the modes are laid over
            // it, so the rest follows the text at the insertion point.
            if (made && IsCompleteModeSet(modes)) {
                style = std::move(made);
            } else if (made) {
                style.reset(CStyleManager::NewStyleByClass(made->ClassID()));
                style->CopyFromStyle(&base);
                styleManager.ModifyStyle(style.get(), &modes, made.get(), 1);
            }
        }
        if (!style) style.reset(CopyTextStyle(&base));
    }

    tCmpObjRec orec;
    std::unique_ptr<CBodyObject> object;
    if (c.GetObject(&orec) && (canImages || orec.classID != kClassBodyPicture)) {
        object.reset(CStyleManager::NewObjectByClass(orec.classID));
        if (object) {
            object->dataType = orec.dataType;
            object->attachIndex = orec.attachIndex;
            if (const char* name = c.GetAttachNameRef()) object->SetAttachName(name, int32_t(std::strlen(name)));
            if (orec.classID == kClassBodyPicture && contentType == kContentWithSource &&
                (!object->attachName || object->attachName->empty())) {
                // A picture from elsewhere (RTF brings no names) becomes an
                // attachment of this document under a fresh name.
                char fresh[2048] = {};
                if (styleManager.NewObjFileName(fresh, sizeof fresh, orec.dataType) && fresh[0])
                    object->SetAttachName(fresh, int32_t(std::strlen(fresh)));
            }
            int32_t dataLength = 0;
            const void* data = c.GetObjDataRef(&dataLength);
            switch (orec.classID) {
            case kClassBodyPicture: {
                auto* p = static_cast<CBodyPicture*>(object.get());
                // Sizes below 1 count as not given and are filled from the image further down.
                if (orec.height >= 1) p->SetHeight(orec.height);
                if (orec.width >= 1) p->SetWidth(orec.width);
                CDocImage* image = nullptr;
                if (contentType == kContentRunsOnly) {
                    // In-process content names its picture by the live image's id.
                    if (data && dataLength == 4) image = LookupDocImage(ReadBE32(data));
                } else {
                    // The document's own images are tried before a new one is made, first by CRC
                    // and then by attachment name, so a picture pasted twice can share one image.
                    // A CRC of 0 matches nothing.
                    for (CDocImage* i = images; i && !image; i = i->next)
                        if (orec.crc && i->GetCRC() == orec.crc) image = i;
                    if (!image && images != nullptr) {
                        for (CDocImage* i = images; i && !image; i = i->next)
                            if (i->AttachName() && object->attachName && *i->AttachName() == *object->attachName)
                                image = i;
                    }
                    if (!image) {
                        // The host's kind of image: a message's pictures
                        // know their attachments.
                        image = CreateDocImage();
                        if (object->attachName)
                            image->SetAttachName(object->attachName->data(), int32_t(object->attachName->size()), 0);
                        TQHandle h = 0;
                        // The bytes are copied into a new handle, since those in the container are
                        // merely borrowed. If SetData fails, a handle that is still set is
                        // disposed of here.
                        if (contentType == kContentWithSource && data && dataLength > 0 &&
                            (h = TQNewHandle(uint32_t(dataLength)))) {
                            std::memcpy(TQLock(h, nullptr), data, size_t(dataLength));
                            TQUnLock(h, 0);
                            if (image->SetData(&h, orec.dataType, nullptr) != 0 && h) TQDispose(&h);
                        }
                        if (orec.crc) image->SetImageCRC(orec.crc);
                        // A copied picture becomes one of this document's
                        // attachments; the server's own style storage names
                        // pictures that are already attached.
                        if (contentType != kContentWithSource ||
                            !AddPastedImage(this, &image, content, object->attachIndex)) {
                            // Kept without an attachment, but one of the
                            // document's images all the same: counted as
                            // AddImage counts the others.
                            image->next = images;
                            images = image;
                            ++imageCount;
                        }
                    }
                }
                if (image) {
                    p->SetImage(image);
                    TQPoint size{};
                    // If either measure is missing, both are taken from the image, which keeps its
                    // proportions: a record of height 50 and width 0 with a 200 by 100 image
                    // becomes 200 by 100.
                    if ((orec.height < 1 || orec.width < 1) && image->GetSize(&size) && size.x > 0) {
                        p->SetWidth(size.x);
                        p->SetHeight(size.y);
                    }
                }
                if (const char* comment = c.GetObjCommentRef()) p->SetComment(comment, int32_t(std::strlen(comment)));
                // Kept even when no image was found, so that ObjectToContainer can still write the
                // CRC out on a later copy.
                p->crc = orec.crc;
                break;
            }
            case kClassBodyLink: {
                auto* l = static_cast<CBodyLink*>(object.get());
                l->height = orec.height;
                l->width = orec.width;
                // The low three flag bits come from the content and the others stay as the new
                // link has them: own flags 0x10 with incoming 0x0D give 0x15.
                if (data && dataLength >= 14) {
                    const tCmpLinkRec link = DecodeCmpLink(static_cast<const uint8_t*>(data));
                    l->linkFlags = uint16_t((l->linkFlags & ~7u) | (link.flags & 7u));
                }
                if (const char* s = c.GetLinkDestRef()) l->SetTargetURL(s, int32_t(std::strlen(s)));
                if (const char* s = c.GetLinkTargetRef()) l->SetTargetWind(s, int32_t(std::strlen(s)));
                if (const char* s = c.GetLinkTitleRef()) l->SetLinkTitle(s, int32_t(std::strlen(s)));
                break;
            }
            case kClassBodyLabel: {
                auto* l = static_cast<CBodyLabel*>(object.get());
                l->height = orec.height;
                l->width = orec.width;
                if (data && dataLength > 0) l->SetName(static_cast<const char*>(data), dataLength);
                break;
            }
            case kClassBodyRule: object->height = orec.height; break;
            case kClassBodyTable: {
                tCmpTableData d;
                if (data && DecodeCmpTableData(static_cast<const uint8_t*>(data), size_t(dataLength), &d)) {
                    auto* t = static_cast<CBodyTable*>(object.get());
                    t->rows = d.rows;
                    // The columns are made before their widths are set, since the widths are set
                    // by column index. Data that cannot be decoded leaves the table as it was
                    // created.
                    t->AppendColumns(int32_t(d.columns.size()));
                    t->SetTableWidth({d.width.pixels, d.width.percent});
                    for (size_t i = 0; i < d.columns.size(); ++i)
                        t->SetColumnWidth(int32_t(i), {d.columns[i].pixels, d.columns[i].percent});
                }
                break;
            }
            case kClassBodyCell: {
                tCmpCellData d;
                if (data && DecodeCmpCellData(static_cast<const uint8_t*>(data), size_t(dataLength), &d)) {
                    auto* t = static_cast<CBodyCell*>(object.get());
                    t->cellFlags = d.flags;
                    t->columnSpan = d.colSpan;
                    t->rowSpan = d.rowSpan;
                }
                break;
            }
            case kClassBodyParaRenum: {
                int32_t number = -1;
                if (data && DecodeCmpRenumData(static_cast<const uint8_t*>(data), size_t(dataLength), &number))
                    static_cast<CBodyParaRenum*>(object.get())->newNumber = number;
                break;
            }
            default: break;
            }
        }
    }

    int32_t textLen = 0;
    const char* runText = (c.present & kRunHasText) ? c.GetTextRef(&textLen) : nullptr;
    std::string regenerated;
    // Content with source information has its objects' text written anew; an
    // object that comes without text of its own (a picture read from RTF)
    // stands on its name text. Style storage dresses text already there.
    const bool withoutText = !runText || textLen <= 0;
    // Existing text is replaced for content with its source, because the object may have got a new
    // attachment name above and its text must go with it.
    if (object && contentType != kContentStyleStorage && (withSource || withoutText)) {
        char name[2048] = {};
        if (orec.classID == kClassBodyPicture) {
            // A picture's name text wraps its attachment's name.
            const CDocImage* image = static_cast<CBodyPicture*>(object.get())->GetImage();
            // The image's name comes before the object's: a reused image can be attached under
            // another name than the one the content brought.
            const tDocString& attached = image && image->AttachName() ? image->AttachName() : object->attachName;
            if (attached) std::snprintf(name, sizeof name, "%s", attached->c_str());
        }
        // If the object gives no name text, the run's own text stands, if it has one.
        if (object->FormatNameText(name, sizeof name, this) && name[0]) {
            regenerated = name;
            runText = regenerated.data();
            textLen = int32_t(regenerated.size());
        }
    }
    (void)sourceURL;
    int32_t length = c.length;
    if (runText && textLen > 0) {
        length = textLen;
        // The document's own style goes in as it is and is never deleted here.
        if (shared) style.reset(shared);
        const int spliced = SpliceRun(*offset, runText, textLen, &style, &object);
        // After success the pointer is already empty and this does nothing. After a failure it
        // still holds the document's style, which would otherwise be deleted on return while other
        // runs use it.
        if (shared) (void)style.release();
        if (!spliced) return 0;
        // What is kept is the style the new run really has. The list is limited to 32 entries;
        // further styles are simply built again.
        if (memoable && !shared && memo->size() < 32) memo->emplace_back(styleIndex, splice.after->style);
        if (!regenerated.empty()) FlushTyping();
    } else if (contentType == kContentStyleStorage || object) {
        // A run without text dresses text that is already in the pane, and
        // never reaches past it.
        if (textLength > 0) length = std::min(length, textLength - *offset);
        // With 100 characters of text, a run of 25 at offset 90 is cut to 10. When nothing is left
        // to dress, the run is skipped, and the answer is 1 so that the insertion goes on.
        if (length <= 0) return 1;
        auto* run = new CStyleRun;
        run->length = std::max(length, 0);
        run->style = style.release();
        run->object = object.release();
        // The run goes to the end of the run list whatever the offset is, so runs without text
        // have to arrive in document order.
        styleManager.AppendRun(run);
    } else {
        // There is neither text nor object, so the run adds nothing and the offset stays.
        length = 0;
    }
    *offset += std::max(length, 0);
    return 1;
}

// Inserts a parcel's runs one after another, then brings lines, selection and layout up to date
// once. Unusable arguments answer 0 before anything changes; a run that fails later also gives 0,
// but the runs before it stay in the document.
int CDocEditPane::InsertFromParcel(int32_t offset, CDocParcel* parcel, int relayout, int quoted, uint16_t charset) {
    if (!parcel || offset < 0 || offset > textLength) return 0;
    if (!parcel->CreateContent()) return 0;
    CDocExchange* content = parcel->Content();
    tCmpHeader header;
    parcel->GetHeader(&header);
    const tParcelContentType contentType = parcel->GetContentType();
    std::string sourceURL;
    int16_t objectID = 0, index = 0;
    uint32_t connection = 0;
    const int withSource =
        contentType == kContentWithSource && parcel->GetSourceInfo(&sourceURL, &objectID, &index, &connection);
    if (contentType == kContentStyleStorage) ApplyParcelDocProps(parcel);
    CTextStyle base;
    GetNearestInsertionTextStyle(offset, &base);
    // The quoted mark of the text around the insertion point must not spread to the new text;
    // whether that is quoted depends on the argument alone.
    base.attributes &= ~kAttrQuoted;
    tStyleModeSet modes;
    parcel->GetStyleMode(&modes);
    if (quoted) modes.attr |= 0x40;
    int32_t at = offset;
    int result = 1;
    splice = tSplice{};
    // The memo holds bare pointers to styles of runs just inserted, so it lives no longer than
    // this one insertion.
    tRunStyleMemo memo;
    for (int32_t n = 0; n < header.runCount; ++n) {
        if (!InsertParcelRun(content, n, &at, modes, base, quoted, withSource, contentType, charset, sourceURL,
                             &memo)) {
            result = 0;
            break;
        }
    }
    // Needed after a failure too: the runs already in have lengthened the text, and without this
    // the line offsets and the selection would still fit the old text.
    FinishSplice();
    const int32_t end = std::min(at, textLength);
    if (contentType != kContentStyleStorage) {
        ConvertFormFeeds(offset, end);
        // The recalculation starts at the word before the insertion, because new text can lengthen
        // that word and so change where its line breaks.
        SetRecalc(WordStartBefore(offset), end);
        SetUpdate(offset, end);
        // Without relayout the range is just marked, and calculating the lines is left for later.
        if (relayout) {
            CalcLines(1);
            if (GetWindHnd()) AdjustBounds();
        }
    }
    UpdateStats();
    return result;
}
