/*
 * Tests how DisplayInfo::make names displays and derives point and pixel sizes, scale and origin
 * from a platform description, how captureOutputSize and frameInterval clamp what a capture asks
 * for, the exact French texts of the capture errors, and how FramePool hands out buffers and takes
 * them back only when the last shared holder lets go.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "core/capture/CaptureError.hpp"
#include "core/capture/CaptureOptions.hpp"
#include "core/capture/DisplayInfo.hpp"
#include "core/capture/FramePool.hpp"
#include "core/capture/MosaicCaptureError.hpp"

namespace aidra {
namespace {

// Every display built here has displayID 77, which is why 77 is the second field of the expected
// DisplayInfo below.
DisplayInfo::Platform screen(std::int64_t w, std::int64_t h, bool builtIn = false) {
    DisplayInfo::Platform p;
    p.displayID = 77;
    p.width = w;
    p.height = h;
    p.builtIn = builtIn;
    return p;
}

// A built-in display is "Écran intégré" whatever its index; an external one is numbered by its
// index plus one, so index 1 gives "Écran externe 2" even when index 0 is the built-in display.
TEST(DisplayInfoTest, NamesCountEveryDisplayIncludingTheBuiltInOne) {
    EXPECT_EQ(DisplayInfo::make(screen(1920, 1080), 0).name, "Écran externe 1");
    EXPECT_EQ(DisplayInfo::make(screen(2880, 1800, true), 1).name, "Écran intégré");
    EXPECT_EQ(DisplayInfo::make(screen(2880, 1800, true), 0).name, "Écran intégré");
    EXPECT_EQ(DisplayInfo::make(screen(1920, 1080), 1).name, "Écran externe 2");
}

TEST(DisplayInfoTest, ModeGivesPointsAndPixelsAndOriginsRoundHalvesAwayFromZero) {
    auto p = screen(1440, 900, true);
    p.hasMode = true;
    p.modePointWidth = 1440;
    p.modePointHeight = 900;
    p.modePixelWidth = 2880;
    p.modePixelHeight = 1800;
    p.boundsX = -1440.5;
    p.boundsY = 0.4;
    const DisplayInfo d = DisplayInfo::make(p, 3);
    // A mode of 2880 pixels over 1440 points gives scale 2.0, and the origin -1440.5 rounds away
    // from zero to -1441 while 0.4 rounds to 0.
    EXPECT_EQ(d, (DisplayInfo{3, 77, 2880, 1800, 1440, 900, -1441, 0, 2.0, "Écran intégré"}));
    // The descriptor keeps only the index, the pixel size, the scale and the name.
    EXPECT_EQ(d.descriptor(), (DisplayDescriptor{3, 2880, 1800, 2.0, "Écran intégré"}));

    // Without a readable mode the display's own size serves for points and pixels.
    const DisplayInfo plain = DisplayInfo::make(screen(1366, 768), 0);
    EXPECT_EQ(plain.pointWidth, 1366);
    EXPECT_EQ(plain.pixelWidth, 1366);
    EXPECT_EQ(plain.pointHeight, 768);
    EXPECT_EQ(plain.scale, 1.0);

    // With a size of 0 × 0 the scale stays 1.0 rather than coming from a division by zero.
    auto zero = screen(0, 0);
    EXPECT_EQ(DisplayInfo::make(zero, 0).scale, 1.0);
}

TEST(DisplayInfoTest, OutputSizeIsMadeEvenAndFrameRateHasAFloor) {
    const DisplayInfo d = DisplayInfo::make(screen(1441, 901), 0);
    // With default options the display's 1441 × 901 drops to the even 1440 × 900; a requested 1281
    // × 721 likewise drops to 1280 × 720.
    EXPECT_EQ(captureOutputSize(d, CaptureOptions{}), (FrameSize{1440, 900}));
    CaptureOptions asked;
    asked.width = 1281;
    asked.height = 721;
    EXPECT_EQ(captureOutputSize(d, asked), (FrameSize{1280, 720}));

    // A rate of zero, a negative rate or 1 all give one frame a second, and 30 gives 1e9 / 30
    // truncated to 33,333,333 ns.
    for (std::int64_t fps : {0, -5, 1}) EXPECT_EQ(frameInterval(fps), std::chrono::seconds(1)) << fps;
    EXPECT_EQ(frameInterval(30), std::chrono::nanoseconds(33'333'333));
    // However fast a rate, reads are spaced.
    for (std::int64_t fps : {std::int64_t{2'000'000'000}, std::numeric_limits<std::int64_t>::max()})
        EXPECT_EQ(frameInterval(fps), std::chrono::nanoseconds(1)) << fps;
}

// The messages are compared byte for byte, so even the apostrophe styles in these texts must
// match.
TEST(DisplayInfoTest, ErrorTexts) {
    EXPECT_STREQ(CaptureError::unknownDisplay(4).what(), "écran inconnu : 4");
    EXPECT_STREQ(CaptureError::streamFailed("x").what(), "flux de capture en échec : x");
    EXPECT_STREQ(CaptureError::screenRecordingDenied().what(),
                 "autorisation « Enregistrement de l'écran » refusée ou non accordée");
    EXPECT_STREQ(CaptureError::noDisplay().what(), "aucun écran partageable");
    EXPECT_STREQ(MosaicCaptureError(MosaicCaptureError::Kind::stopped).what(),
                 "capture de la mosaïque arrêtée pendant son démarrage");
    EXPECT_STREQ(MosaicCaptureError(MosaicCaptureError::Kind::pixelBufferPool).what(),
                 "impossible de préparer la mémoire de la mosaïque d’écrans");
}

// The pool is built with 100, 10 and 2; the stride is checked to be a multiple of 64 and at least
// 400, which is 100 times four bytes, and only two buffers exist, so a third acquire comes back
// empty.
TEST(FramePoolTest, BuffersComeBackWhenTheLastHolderLetsGo) {
    FramePool pool(100, 10, 2);
    EXPECT_EQ(pool.stride() % 64, 0);
    EXPECT_GE(pool.stride(), 400);
    auto a = pool.acquire();
    auto b = pool.acquire();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->pixels.get(), b->pixels.get());
    EXPECT_FALSE(pool.acquire());

    // A copy of the pixel pointer alone keeps the buffer out of the free list after the Buffer
    // itself is reset.
    std::shared_ptr<const std::uint8_t> copy = a->pixels;
    a.reset();
    EXPECT_EQ(pool.freeCount(), 0u);  // still held by the copy
    copy.reset();
    EXPECT_EQ(pool.freeCount(), 1u);
    EXPECT_TRUE(pool.acquire());
}

// The pool is given an outside block of 64 × 3 bytes with a deleter that records when the block is
// freed.
TEST(FramePoolTest, MemoryOutlivesThePoolWhileABufferIsHeld) {
    bool freed = false;
    std::optional<FramePool::Buffer> kept;
    {
        std::shared_ptr<std::uint8_t> block(new std::uint8_t[64 * 3], [&](std::uint8_t* p) {
            freed = true;
            delete[] p;
        });
        FramePool pool(block, 64, 3, 4, 4, 16);
        block.reset();
        kept = pool.acquire();
        // The second buffer starts 64 bytes into the block; the temporary holding it is dropped at
        // the end of the statement.
        EXPECT_EQ(pool.acquire()->offset, 64u);  // released again at once
    }
    // Neither the pool nor the local pointer still exists here, so only the kept buffer holds the
    // block alive.
    EXPECT_FALSE(freed);
    kept.reset();
    EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace aidra
