// The default decoder of document images: the framework's picture readers turn
// the data into a bitmap once, and the decoded image keeps both the data (for
// saving and copying) and the bitmap (for drawing).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/docimage.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/purgeableimage.h"

namespace {

constexpr uint32_t Code(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

// The reader for the Mac file type registered for a file name's suffix.
tTQGraphicsFormat FormatOfName(const char* name, uint32_t* fileType) {
    TQOSType creator = 0, type = 0;
    if (!name || !*name || !TQGetCreatorAndFileType(name, &creator, &type)) return kTQGraphicsNone;
    *fileType = type;
    if (type == Code("GIFf")) return kTQGraphicsRleGIF;
    if (type == Code("PNGf")) return kTQGraphicsPNG;
    if (type == Code("JPEG")) return kTQGraphicsJPEG;
    if (type == Code("BMP ") || type == Code("BMPf")) return kTQGraphicsBMP;
    if (type == Code("PICT")) return kTQGraphicsPICT;
    if (type == Code("PCX ")) return kTQGraphicsPCX;
    return kTQGraphicsNone;
}

class CCodecDecodedImage : public CDocDecodedImage {
public:
    CCodecDecodedImage(TQHandle data, int32_t type, tTQGraphicsFormat format, uint32_t fileType,
                       std::unique_ptr<CDIBitmap> bitmap)
        : data(data), type(type), format(format), fileType(fileType), bitmap(std::move(bitmap)) {}
    ~CCodecDecodedImage() override { TQDispose(&data); }

    TQPoint GetSize() const override { return TQPoint{bitmap->GetWidth(), bitmap->GetHeight()}; }
    TQHandle CopyData() const override { return TQCopyHandle(data); }
    int32_t GetDataType() const override { return type; }
    uint32_t GetMacFileType() const override { return fileType; }
    void SetFileName(const char* name) override {
        fileName = name ? std::string(name).substr(0, 255) : std::string();
        if (viewer) viewer->SetFileName(PascalName().data());
    }

    // The picture in the purgeable image's viewer window, titled with the file
    // name. PICT and BMP data are shown as they are; every other format is
    // handed to the viewer as a BMP made from the same data. A second call
    // brings the open window forward.
    int View() override {
        if (!viewer) {
            TQHandle shown = 0;
            TQOSType shownType = Code("BMPf");
            if (format == kTQGraphicsPICT) {
                shown = TQCopyHandle(data);
                shownType = Code("PICT");
            } else if (format == kTQGraphicsBMP) {
                shown = TQCopyHandle(data);
            } else if (TQGraphicsConvert(data, format, &shown, kTQGraphicsBMP, nullptr) != 0) {
                TQDispose(&shown);
                return -1;
            }
            if (!shown) return -1;
            auto made = std::make_unique<CPurgeableImage>();
            const std::vector<unsigned char> name = PascalName();
            const int result = made->IPurgeableImage(&shown, shownType, name.data());
            TQDispose(&shown);  // left with us only when the image refused it
            if (result != 0) return result;
            viewer = std::move(made);
        }
        return viewer->View();
    }

    void Stretch(const RECT* clip, const RECT* dest, int selected) override {
        if (!gDC || !dest || dest->right <= dest->left || dest->bottom <= dest->top) return;
        const int saved = SaveDC(gDC);
        if (clip) IntersectClipRect(gDC, clip->left, clip->top, clip->right, clip->bottom);
        StretchToScreen(*dest, bitmap.get());
        if (selected) TQInvertRect(dest);
        RestoreDC(gDC, saved);
    }

private:
    std::vector<unsigned char> PascalName() const {
        std::vector<unsigned char> name(1, uint8_t(fileName.size()));
        name.insert(name.end(), fileName.begin(), fileName.end());
        name.push_back(0);
        return name;
    }

    TQHandle data;
    int32_t type;
    tTQGraphicsFormat format;
    uint32_t fileType;
    std::unique_ptr<CDIBitmap> bitmap;
    std::string fileName;
    // The image behind the viewer window; deleting it closes the window.
    std::unique_ptr<CPurgeableImage> viewer;
};

}  // namespace

tTQGraphicsFormat DocPictureFormat(int32_t type, const char* fileName, uint32_t* fileType) {
    uint32_t code = 0;
    tTQGraphicsFormat format = kTQGraphicsNone;
    if (type != 0) {
        format = DropDataTypeToTQGraphicsFormat(type);
        code = DocDropTypeCode(type);
    } else {
        format = FormatOfName(fileName, &code);
    }
    if (fileType) *fileType = code;
    return format;
}

tTQGraphicsFormat DocPictureFormatOfData(const uint8_t* data, size_t length) {
    if (!data) return kTQGraphicsNone;
    auto begins = [&](const char* magic, size_t n) { return length >= n && std::memcmp(data, magic, n) == 0; };
    if (begins("\x89PNG\r\n\x1a\n", 8)) return kTQGraphicsPNG;
    if (begins("\xFF\xD8\xFF", 3)) return kTQGraphicsJPEG;
    if (begins("GIF87a", 6) || begins("GIF89a", 6)) return kTQGraphicsRleGIF;
    if (begins("BM", 2) && length >= 14 + 40) return kTQGraphicsBMP;
    return kTQGraphicsNone;
}

std::unique_ptr<CDocDecodedImage> DecodeWithPictureCodecs(TQHandle* data, int32_t type, const char* fileName) {
    if (!data || !*data || TQGetHandleSize(*data) == 0) return nullptr;
    uint32_t fileType = 0;
    const tTQGraphicsFormat format = DocPictureFormat(type, fileName, &fileType);
    if (format == kTQGraphicsNone) return nullptr;
    auto bitmap = std::make_unique<CDIBitmap>();
    if (TQGraphicsConvert(*data, format, bitmap.get()) != 0 || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return nullptr;
    int32_t madeType = type ? type : TQGraphicsFormatToDropDataType(format);
    auto made = std::make_unique<CCodecDecodedImage>(*data, madeType, format, fileType, std::move(bitmap));
    *data = 0;
    return made;
}
