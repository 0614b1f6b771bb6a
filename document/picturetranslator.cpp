/*
 * Moves single pictures between handles and a document exchange. Import wraps the handle's bytes
 * in one picture run; Export finds that picture through GetSolePicture and copies its bytes out,
 * or converts them when another type is asked for. The conversion passes through temporary handles
 * that Export itself must dispose of on each way out. Both work on the exchange the translator is
 * attached to and answer 0 without one.
 */
#include "document/picturetranslator.h"

#include <cstring>

#include "document/docexchange.h"
#include "document/doctypes.h"
#include "document/runcontainer.h"
#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/purgeableimage.h"

bool IsPictureDropType(int32_t type) {
    return type == dtMacPICT || type == dtMSWDIB || type == dtQVGif || type == dtPNG;
}

bool GetSolePicture(const CDocExchange* exchange, bool oneRunAndObject, tSolePicture* out) {
    if (!exchange || !out) return false;
    tCmpHeader header;
    exchange->GetHeader(&header);
    const bool oneRun = header.runCount == 1, oneObject = header.objectCount == 1;
    // The looser test lets a picture through when there are several runs but one object, or one
    // run but several objects; either way only run 0 is examined below.
    if (oneRunAndObject ? !(oneRun && oneObject) : !(oneRun || oneObject)) return false;
    tCmpRunRec run;
    if (!exchange->GetRun(0, &run) || run.objectIndex < 0) return false;
    if (!exchange->GetObject(run.objectIndex, &out->object) || out->object.classID != kClassBodyPicture) return false;
    out->data.clear();
    if (!exchange->PtrFromBin(out->object.dataIndex, &out->data) || out->data.empty()) return false;
    out->attachName.clear();
    // The name is optional: the result is not checked, and a picture without one still counts.
    exchange->StringPtrFromBin(out->object.attachNameIndex, &out->attachName);
    return true;
}

int CPictureTranslator::CanImport(int32_t type) { return IsPictureDropType(type); }

int CPictureTranslator::CanExport(int32_t type) { return IsPictureDropType(type); }

int CPictureTranslator::Import(TQHandle data, int32_t type) {
    if (!exchange || !data || !IsPictureDropType(type)) return 0;
    const uint32_t size = TQGetHandleSize(data);
    uint8_t state = 0;
    const void* bytes = TQLock(data, &state);
    if (!bytes && size > 0) return 0;
    // The content is reset only after the type check and the lock have succeeded, so input refused
    // before this point leaves the old content in place.
    exchange->ResetData(true);
    CRunContainer run;
    run.length = 0;
    tCmpStylRec style = CmpDefaultTextStyle();
    style.classID = kClassPictureStyle;
    run.SetStyle(style);
    tCmpObjRec object;
    object.classID = kClassBodyPicture;
    object.dataType = int16_t(type);
    object.height = 0;
    object.width = 0;
    run.SetObject(object);
    int ok = run.SetObjDataRef(bytes, int32_t(size));
    if (ok) ok = exchange->AppendStyleRun(&run);
    // The run was filled from the locked block, so the unlock has to wait until AppendStyleRun is
    // done with it.
    TQUnLock(data, state);
    if (!ok) return 0;
    tStyleModeSet mode;
    mode.attr = 0xC;
    mode.text = 0;
    mode.para = 0;
    mode.object = 0xFFFFFFFF;
    exchange->SetStyleMode(mode);
    return 1;
}

int CPictureTranslator::Export(TQHandle handle, int32_t type, uint16_t) {
    if (!exchange || !handle || !IsPictureDropType(type)) return 0;
    tSolePicture picture;
    if (!GetSolePicture(exchange, false, &picture)) return 0;
    // Data already held in the asked type is copied byte for byte, without a decode and encode
    // that could alter it.
    if (picture.object.dataType == type) {
        if (TQSetHandleSize(handle, uint32_t(picture.data.size())) != 0) return 0;
        uint8_t state = 0;
        void* p = TQLock(handle, &state);
        if (!p) return 0;
        std::memcpy(p, picture.data.data(), picture.data.size());
        TQUnLock(handle, state);
        return 1;
    }
    // Another type: read the picture with the reader of its own type and write it
    // with the writer of the asked one.
    const tTQGraphicsFormat from = DropDataTypeToTQGraphicsFormat(picture.object.dataType);
    tTQGraphicsFormat to = DropDataTypeToTQGraphicsFormat(type);
    if (type == dtQVGif) to = kTQGraphicsLzwGIF;
    // A Mac picture is rendered by an image: the conversion has no PICT writer,
    // so the picture goes to the image as a Windows bitmap.
    const bool macPicture = type == dtMacPICT;
    if (macPicture) to = kTQGraphicsBMP;
    if (from == kTQGraphicsNone || to == kTQGraphicsNone) return 0;
    TQHandle source = 0;
    if (TQPtrToHandle(picture.data.data(), &source, uint32_t(picture.data.size())) != 0) return 0;
    TQHandle made = 0;
    const int error = TQGraphicsConvert(source, from, &made, to, nullptr);
    TQDispose(&source);
    if (error != 0 || !made) {
        TQDispose(&made);
        return 0;
    }
    if (macPicture) {
        CPurgeableImage image;
        TQHandle pict = 0;
        // The image gets the address of the handle and may clear it, hence the test before
        // disposing. The chain stops at the first failure, and pict can be set even then.
        const bool rendered = image.IPurgeableImage(&made, dtMSWDIB) == 0 && image.RenderToMacPicture(&pict) == 0 && pict;
        if (made) TQDispose(&made);
        if (!rendered) {
            if (pict) TQDispose(&pict);
            return 0;
        }
        made = pict;
    }
    // A DIB travels without the file header the BMP writer puts before it.
    if (type == dtMSWDIB && GenerateOrStripPlatformNativeImageHeader(made, dtMSWDIB, 0) != 0) {
        TQDispose(&made);
        return 0;
    }
    // The size is taken only now because stripping the header or swapping in the Mac picture
    // changes it.
    const uint32_t size = TQGetHandleSize(made);
    int ok = 0;
    if (TQSetHandleSize(handle, size) == 0) {
        uint8_t s1 = 0, s2 = 0;
        void* dst = TQLock(handle, &s1);
        const void* src = TQLock(made, &s2);
        if (dst && src) {
            std::memcpy(dst, src, size);
            ok = 1;
        }
        TQUnLock(made, s2);
        TQUnLock(handle, s1);
    }
    TQDispose(&made);
    return ok;
}
