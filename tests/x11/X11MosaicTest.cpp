/*
 * Composes two displays, cut by SplitRoot out of one wide virtual screen, onto a single scaled
 * canvas through MosaicCapture and X11 screen capture, all on one manual executor. The layout fits
 * the combined 3360×1080 area into a width of 1920. Each display becomes a tile whose colour is
 * checked pixel by pixel, and the drawn pointer is the only difference allowed. Start, first tick
 * and stop are each driven by hand, and after stop no frame or timer may remain.
 */
#include <gtest/gtest.h>

#include "core/dispatch/ManualExecutor.hpp"
#include "media/mosaic/MosaicCapture.hpp"
#include "platform/x11/X11ScreenCapture.hpp"
#include "support/XvfbServer.hpp"
#include "x11/X11TestClient.hpp"

namespace aidra {
namespace {

using testing::TestClient;
using testing::XvfbServer;

// Xvfb offers one monitor only: this listing splits its wide root into a 1440 × 1080 display
// and a 1920 × 1080 one beside it, as two real displays would lie.
class SplitRoot final : public DisplayEnumerating {
public:
    std::vector<DisplayInfo> displays() override {
        return {DisplayInfo{0, 101, 1440, 1080, 1440, 1080, 0, 0, 1.0, "Écran externe 1"},
                DisplayInfo{1, 102, 1920, 1080, 1920, 1080, 1440, 0, 1.0, "Écran externe 2"}};
    }
};

TEST(X11MosaicTest, AWideRootSplitIntoTwoDisplaysIsComposedOnOneCanvas) {
    XvfbServer server({"-screen", "0", "3360x1080x24"});
    TestClient draw(server.display());
    draw.fill(0, 0, 1440, 1080, 0xCC2200);
    draw.fill(1440, 0, 1920, 1080, 0x0044EE);
    draw.warp(3300, 1000);  // the pointer is drawn: at canvas (1884, 570), about

    auto split = std::make_shared<SplitRoot>();
    const auto displays = split->displays();
    // The scale is 1920/3360. 1080 times it is about 617.1, and the layout yields 616.
    const auto layout = MosaicLayout::make(displays, 1920);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->width, 1920);
    EXPECT_EQ(layout->height, 616);

    auto queue = std::make_shared<ManualExecutor>();
    std::vector<CapturedFrame> canvases;
    std::vector<std::exception_ptr> failures;
    auto mosaic = MosaicCapture::make(
        *layout, displays, 30, [&](const CapturedFrame& f) { canvases.push_back(f); },
        [&](std::exception_ptr e) { failures.push_back(e); }, queue,
        X11ScreenCapture::factory(X11CaptureSettings{server.display(), split, true}, [&] { return queue; }));

    std::optional<std::exception_ptr> started;
    mosaic->start([&](std::exception_ptr e) { started = e; });
    // Lets the start callback run; it must report no error.
    queue->runUntilIdle();
    ASSERT_TRUE(started);
    ASSERT_EQ(*started, nullptr);
    queue->advance(std::chrono::milliseconds(0));  // each display's first tick
    // The first ticks of both displays yield exactly one composed canvas.
    ASSERT_EQ(canvases.size(), 1u);
    EXPECT_TRUE(failures.empty());

    const CapturedFrame& canvas = canvases[0];
    ASSERT_EQ(canvas.width, 1920);
    ASSERT_EQ(canvas.height, 616);
    int wrong = 0, pointer = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            // Four bytes per pixel, with rows stride bytes apart. p[0], p[1] and p[2] are compared
            // with the expected colour's low, middle and high bytes, within 3 each.
            const std::uint8_t* p = (canvas.pixels.get() + y * canvas.stride) + x * 4;
            // 1440 × 1920/3360 ≈ 822.9 rounds to 823, which leaves 1097 columns for the second
            // tile.
            const std::uint32_t expected = x < 823 ? 0xCC2200 : 0x0044EE;  // tiles (0,0,823,616), (823,0,1097,616)
            bool differs = false;
            for (int shift : {0, 8, 16}) differs |= std::abs(int(p[shift / 8]) - int((expected >> shift) & 0xFF)) > 3;
            // Pixels within 12 of the pointer's expected spot are counted apart; more than 5
            // differing there shows the pointer was drawn.
            const bool nearPointer = std::abs(x - 1884) <= 12 && std::abs(y - 570) <= 12;
            (nearPointer ? pointer : wrong) += differs;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(pointer, 5);

    mosaic->stop();
    // A further second after stop must bring no new canvas and leave no timer pending.
    queue->advance(std::chrono::seconds(1));
    EXPECT_EQ(canvases.size(), 1u);
    EXPECT_EQ(queue->pendingTimers(), 0u);
}

}  // namespace
}  // namespace aidra
