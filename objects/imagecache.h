// The engine's pictures: named pictures (a file in the "Images" folder beside
// the program, else a named resource) kept in a reference-counted cache so
// that windows share one bitmap, and pictures made from data, PICT decoded
// directly and anything else drawn off-screen by the extension that matches
// it best. The operations are the engine's (objects/extension.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/tqtypes.h"

class CImage;

// One entry of the cache.
class CCachedImage {
public:
    CCachedImage(CImage* image, ConstStringPtr name);
    ~CCachedImage();
    CCachedImage(const CCachedImage&) = delete;
    CCachedImage& operator=(const CCachedImage&) = delete;

    void AddReference() { ++fRefCount; }
    void DecrementReference() { --fRefCount; }
    CImage* GetImage() const { return fImage; }
    int32_t GetRefCount() const { return fRefCount; }
    ConstStringPtr GetName() const { return fName; }

    CCachedImage* fNext = nullptr;

private:
    CImage* fImage;
    unsigned char fName[64] = {0};
    int32_t fRefCount = 1;
};

// tImageCacheOption: 0 lets the cache serve and keep the picture; anything
// else leaves the cache alone and gives the caller the picture to own.
inline constexpr int kImageCacheAllowed = 0;
inline constexpr int kImageCacheBypass = 1;
// The largest picture file read whole.
inline constexpr int64_t kImageFileMax = 16000000;
// Command 403: folder lists drop their background pictures.
inline constexpr long kCmdDropBackgroundPictures = 403;

// Whether a picture name from outside may name a file of the "Images"
// folder: no separators, no "..", not absolute, not empty.
bool ImageNameAllowed(const std::string& name);

// The image layer's hook for data it cannot decode (installed by the engine).
CImage* CXEngineCreateImage(const void* data, long length, TQOSType fileType, ConstStringPtr fileName, int* result);
