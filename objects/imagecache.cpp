/*
 * Makes images from names or raw bytes and keeps named ones in a linked list for reuse. A name is
 * looked up in the cache, then among the files of the image folders, then among the resources; the
 * bytes found are opened as a Macintosh picture or drawn once into an offscreen image by a viewer
 * extension. Cached images are shared and counted, so holders give them back through ReleaseImage.
 * Entries nobody holds stay in the list until the cache is cleared, which also happens when
 * drawing fails.
 */
#include "objects/imagecache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/image.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/purgeableimage.h"
#include "framework/windows/wind.h"
#include "objects/extension.h"
#include "platform/locations.h"
#include "platform/wingdi.h"

namespace {

constexpr uint32_t kPictType = FourCC('P', 'I', 'C', 'T');
// Length of the header that may stand before the picture data in a picture file.
constexpr int32_t kPictHeader = 512;
constexpr int kNameMax = 63;
constexpr int kImagecacheErrNoMemory = 6001;
constexpr int kAttempts = 3;
constexpr char kImageFolderName[] = "Images";

// The first byte is the length, and the characters follow it; null gives an empty string.
std::string Text(ConstStringPtr s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); }

// The file type a picture file has by its name.
uint32_t TypeByName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        return lower.size() >= n && lower.compare(lower.size() - n, n, s) == 0;
    };
    if (ends(".pct") || ends(".pict") || ends(".pic")) return kPictType;
    if (ends(".png")) return FourCC('P', 'N', 'G', 'f');
    if (ends(".jpg") || ends(".jpeg")) return FourCC('J', 'P', 'E', 'G');
    if (ends(".gif")) return FourCC('G', 'I', 'F', 'f');
    if (ends(".bmp")) return FourCC('B', 'M', 'P', ' ');
    return 0;
}

// The named file of the "Images" folder, read whole; false when there is
// none (or it may not be read).
bool ReadImageFile(const std::string& name, std::vector<uint8_t>* data) {
    if (!ImageNameAllowed(name)) return false;
    // Folders are tried in order, and the first one with a readable file wins.
    for (const std::string& folder : QvDataFolders()) {
        const int dir = open((folder + "/" + kImageFolderName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) continue;
        // A symbolic link as the file itself is refused, and opening a pipe does not wait for a
        // writer; the check for a regular file below then rejects it.
        const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        close(dir);
        if (fd < 0) continue;
        struct stat st {};
        // The size limit is tested before the buffer is made that large.
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kImageFileMax;
        if (ok) {
            data->resize(static_cast<size_t>(st.st_size));
            size_t done = 0;
            while (ok && done < data->size()) {
                // One read may deliver less than asked for. An early end, as when the file has
                // shrunk, counts as failure, and the next folder is tried.
                const ssize_t n = read(fd, data->data() + done, data->size() - done);
                if (n <= 0) ok = false;
                else done += static_cast<size_t>(n);
            }
        }
        close(fd);
        if (ok) return true;
        data->clear();
    }
    return false;
}

CImage* PictFrom(const uint8_t* data, int32_t length, uint32_t fileType) {
    auto* image = new (std::nothrow) CPictImage;
    if (!image) return nullptr;
    if (image->IPictImage(data, static_cast<uint32_t>(length), fileType, nullptr) != 0) {
        delete image;
        return nullptr;
    }
    return image;
}

int PurgePanes(CWind* wind, void*) {
    for (CView* v = wind ? wind->GetFirstSubView() : nullptr; v; v = v->GetNextSibling())
        v->DoCommand(kCmdDropBackgroundPictures);
    return 0;
}

}  // namespace

// Accepts a bare file name only, so that a lookup stays inside the image folder. Two dots are
// refused anywhere, even in "a..b.png", and so is a zero byte, at which the path would be cut off.
bool ImageNameAllowed(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.find("..") != std::string::npos || name.find(':') != std::string::npos) return false;
    return name.find('\0') == std::string::npos;
}

// Takes over the image, which the destructor deletes, and copies at most 63 bytes of the name.
CCachedImage::CCachedImage(CImage* image, ConstStringPtr name) : fImage(image) {
    const int n = name ? std::min<int>(name[0], kNameMax) : 0;
    fName[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(fName + 1, name + 1, static_cast<size_t>(n));
}

CCachedImage::~CCachedImage() { delete fImage; }

CImage* CXEngineCreateImage(const void* data, long length, TQOSType fileType, ConstStringPtr fileName, int* result) {
    // The error is set in advance, so each null return reports 6001 unless the caller passed no
    // result pointer.
    if (result) *result = kImagecacheErrNoMemory;
    if (!gpCXEngine || !data || length <= 0) return nullptr;
    CImage* image = gpCXEngine->MakeImage(static_cast<const uint8_t*>(data), static_cast<int32_t>(length), fileType,
                                          fileName);
    if (image && result) *result = 0;
    return image;
}

// ---------------------------------------------------------------------------

CImage* CCXEngine::MakeImage(ConstStringPtr name, int option) {
    const bool useCache = option == kImageCacheAllowed;
    if (useCache && name && name[0]) {
        for (CCachedImage* c = fFirstImage; c; c = c->fNext)
            if (c->GetName()[0] && TQApproxCompString(c->GetName(), name) == 0) {
                // The caller gets the shared image and owes one ReleaseImage for it; deleting it
                // directly would leave the entry pointing at freed memory.
                c->AddReference();
                return c->GetImage();
            }
    }
    const std::string text = Text(name);
    CImage* image = nullptr;
    std::vector<uint8_t> file;
    static const unsigned char kNoName[1] = {0};
    // A file takes precedence over a resource of the same name. Once it has been read, resources
    // are not tried, even if no image can be made from it.
    if (!text.empty() && ReadImageFile(text, &file)) {
        image = MakeImage(file.data(), static_cast<int32_t>(file.size()), TypeByName(text), kNoName);
    } else if (name && name[0]) {
        auto* pict = new (std::nothrow) CPictImage;
        if (pict && pict->IImageByResName(name) == 0) {
            image = pict;
        } else {
            delete pict;
            // The first type with a resource of this name decides; if its data gives no image, the
            // later types are not tried.
            for (uint32_t type : {FourCC('J', 'P', 'E', 'G'), FourCC('P', 'N', 'G', 'f'), FourCC('G', 'I', 'F', 'f'),
                                  FourCC('B', 'M', 'P', ' ')}) {
                TQHandle h = TQGetDetachedNamedResource(type, name);
                if (!h) continue;
                uint8_t state = 0;
                // The handle stays locked while the image is made, since the bytes are used in
                // place, and is disposed of afterwards.
                const auto* bytes = static_cast<const uint8_t*>(TQLock(h, &state));
                image = MakeImage(bytes, static_cast<int32_t>(TQGetHandleSize(h)), type, kNoName);
                TQUnLock(h, state);
                TQDispose(&h);
                break;
            }
        }
    }
    if (image && useCache) {
        // If the entry cannot be allocated, the image is still returned; ReleaseImage will not
        // find it in the list and deletes it.
        auto* entry = new (std::nothrow) CCachedImage(image, name);
        if (entry) {
            CCachedImage** tail = &fFirstImage;
            while (*tail) tail = &(*tail)->fNext;
            *tail = entry;
        }
    }
    return image;
}

CImage* CCXEngine::MakeImage(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name) {
    if (!data || length <= 0) return nullptr;
    if (CPictImage::IsDataAMacPict(data, static_cast<size_t>(length))) return PictFrom(data, length, 0);
    // A picture behind a 512-byte header goes over whole when its type says picture file; with
    // another type the header is skipped first.
    if (length > kPictHeader && CPictImage::IsDataAMacPict(data + kPictHeader, static_cast<size_t>(length - kPictHeader)))
        return fileType == kPictType ? PictFrom(data, length, kPictType)
                                     : PictFrom(data + kPictHeader, length - kPictHeader, fileType);
    int32_t error = 0;
    // Memory is freed in stages between attempts: after the first failure cached images nobody
    // holds, after the second the windows' background pictures and the purgeable images. A third
    // failure is reported.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        error = 0;
        CImage* image = DrawWithExtension(data, length, fileType, name, &error);
        // Null with no error means that no viewer was found; that is returned quietly, without a
        // retry or a report.
        if (image || error == 0) return image;
        // The extension's own verdicts on the data are final.
        if (error >= 4068 && error <= 4076) break;
        if (attempt == 1) ClearImageCache();
        if (attempt == 2) {
            PurgeImagesFromFileLists();
            CPurgeableImage::PurgeImages();
        }
    }
    SuperReportError(kErrImageNotCreated, error, nullptr);
    return nullptr;
}

// Runs one extension instance through the data, the end mark, the bounds and the drawing, each
// step only if the one before succeeded. The caller owns the image returned.
CImage* CCXEngine::DrawWithExtension(const uint8_t* data, int32_t length, uint32_t fileType, ConstStringPtr name,
                                     int32_t* error) {
    CCXExt* ext = FindBestViewer(data, length, fileType, name, kCXKindViewer);
    if (!ext) return nullptr;
    int32_t e = 0;
    auto* instance = new (std::nothrow) CCXInstance(ext, kCXKindViewer, nullptr, &e, length, 0);
    if (!instance) {
        *error = kImagecacheErrNoMemory;
        return nullptr;
    }
    CImage* image = nullptr;
    if (e == 0) e = instance->HandlePart(kCXDataFork, 0, data, length, true);
    if (e == 0) e = instance->HandlePart(kCXEndOfData, 1, nullptr, 0, false);
    int16_t width = 0, height = 0;
    if (e == 0) e = DoGetBounds(instance, &width, &height);
    if (e == 0) {
        RECT bounds{0, 0, width, height};
        image = new (std::nothrow) CImage;
        // An empty size is reported like a failed allocation, so MakeImage frees memory and tries
        // again.
        if (!image || width <= 0 || height <= 0 || image->IImage(&bounds) != 0) {
            delete image;
            image = nullptr;
            *error = kImagecacheErrNoMemory;
        } else {
            image->Prepare();
            // Whatever the extension does not paint stays white.
            FillRect(gDC, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // The counter is raised just for the drawing call and must be lowered on every way out
            // of it.
            ++gCXOffscreenDrawing;
            tCXParamBlock block{};
            block.selector = kCXDrawSel;
            const int32_t r[4] = {0, 0, width, height};
            std::memcpy(block.f.draw.dest, r, sizeof r);
            std::memcpy(block.f.draw.update, r, sizeof r);
            block.f.draw.dc = gDC;
            e = instance->CallExtension(&block);
            --gCXOffscreenDrawing;
            // The drawing target is given back before the error is handled.
            image->UnPrepare();
            if (e) {
                delete image;
                image = nullptr;
            }
        }
    }
    // A failed allocation leaves e at 0, so the memory error set above is not overwritten.
    if (e) *error = TranslateCXError(e);
    delete instance;
    return image;
}

// A cached image only loses a reference and stays ready for the next request; one not in the list
// is deleted. Either way the caller's pointer becomes null.
void CCXEngine::ReleaseImage(CImage** image) {
    if (!image || !*image) return;
    for (CCachedImage* c = fFirstImage; c; c = c->fNext)
        if (c->GetImage() == *image) {
            c->DecrementReference();
            *image = nullptr;
            return;
        }
    delete *image;
    *image = nullptr;
}

void CCXEngine::ClearImageCache() {
    // p points at the link that leads to the entry, so the head needs no special case. After a
    // removal it stays put, because the link already leads to the next entry.
    for (CCachedImage** p = &fFirstImage; *p;) {
        CCachedImage* c = *p;
        if (c->GetRefCount() <= 0) {
            *p = c->fNext;
            delete c;
        } else {
            p = &c->fNext;
        }
    }
}

// Deletes entries whatever their count, so no image from the cache may be used afterwards.
void CCXEngine::ClearImageList() {
    while (CCachedImage* c = fFirstImage) {
        fFirstImage = c->fNext;
        delete c;
    }
}

void CCXEngine::PurgeImagesFromFileLists() { CWind::ForEach(PurgePanes, nullptr); }

void ClearEngineImages() {
    if (gpCXEngine) gpCXEngine->ClearImageList();
}

void PurgeEngineImages() {
    if (!gpCXEngine) return;
    // The views drop their pictures first, so that references given back on the way are gone when
    // the cache looks for entries nobody holds.
    gpCXEngine->PurgeImagesFromFileLists();
    gpCXEngine->ClearImageCache();
}
