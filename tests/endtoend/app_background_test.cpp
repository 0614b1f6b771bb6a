// The application object in this process with the form background image on
// in the local preferences, its picture a file of the "Images" folder beside
// the program: the picture is there from start-up (it comes from the
// extension host's picture cache, so the preferences are read after the host
// has started), command 287 makes it again from an emptied cache, and the end
// of the program gives it back before the cache goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/localprefs.h"
#include "client/resourcemerge.h"
#include "framework/graphics/frames.h"
#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/pngcodec.h"
#include "framework/windows/prefs.h"
#include "objects/extension.h"
#include "objects/imagecache.h"
#include "platform/locations.h"
#include "tests/endtoend/app_stage.h"

namespace {

namespace fs = std::filesystem;

// The cache's names and their counts, oldest first.
std::vector<std::pair<std::string, int32_t>> Cache() {
    std::vector<std::pair<std::string, int32_t>> entries;
    if (!gpCXEngine) return entries;
    for (CCachedImage* c = gpCXEngine->FirstCachedImage(); c; c = c->fNext)
        entries.emplace_back(std::string(reinterpret_cast<const char*>(c->GetName() + 1), c->GetName()[0]),
                             c->GetRefCount());
    return entries;
}

TEST(AppBackground, TheFormBackgroundComesFromTheHostsCacheFromStartUpAndCommand287MakesItAgain) {
    // A 4 x 4 PNG picture in "Images".
    const std::string folder = QvDataFolders().front() + "/Images";
    fs::create_directories(folder);
    const std::string name = "qvpaper-" + std::to_string(getpid()) + ".png";
    const std::string path = folder + "/" + name;
    {
        CDIBitmap picture;
        ASSERT_TRUE(picture.AllocatePixels(4, 4, kTQPixel8Bit));
        picture.SetColourCount(1);
        picture.SetColourEntry(0, 230, 220, 200);
        picture.ClearPixels();
        TQHandle png = Image2PNG(&picture);
        ASSERT_NE(png, 0);
        uint8_t state = 0;
        std::ofstream(path, std::ios::binary)
            .write(static_cast<const char*>(TQLock(png, &state)), TQGetHandleSize(png));
        TQDispose(&png);
    }
    struct Remove {
        std::string path;
        ~Remove() { fs::remove(path); }
    } remove{path};

    CQVApp* app = appstage::NewApp();
    // The preferences as the user left them: the background on, this picture.
    ASSERT_EQ(TQCreateLocalPrefs(), 0);
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    ASSERT_NE(prefs, nullptr);
    prefs->SetLong(kPrefBackgroundImageOn, 0, 1);
    prefs->SetString(kPrefBackgroundImageName, 0, name.data(), static_cast<int32_t>(name.size()));
    ASSERT_EQ(app->IQVApp(""), 0);
    ASSERT_NE(gpCXEngine, nullptr);
    ASSERT_NE(gFormBackgroundImage, nullptr) << "made at start-up";
    using Entries = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(Cache(), (Entries{{name, 1}}));

    // Server resources arrived: command 287 empties the cache and the
    // background is made again, the one picture in it, held once.
    EXPECT_EQ(app->DoCommand(kCmdRebuildBackgrounds), 1);
    ASSERT_NE(gFormBackgroundImage, nullptr);
    EXPECT_EQ(Cache(), (Entries{{name, 1}}));
    EXPECT_EQ(gFormBackgroundImage, gpCXEngine->FirstCachedImage()->GetImage());

    app->DoCommand(1);
    appstage::EndApp(app);
    EXPECT_EQ(gFormBackgroundImage, nullptr) << "given back before the host went";
    TQDestroyLocalPrefs();
}

}  // namespace
