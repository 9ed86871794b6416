/*
 * Checks MosaicLayout::make, which fits 2 to 15 displays, placed by their point origins, into one
 * canvas no wider than maxWidth pixels, with one tile per display. It also checks the virtual
 * display that the layout describes. Expected tile rects put y at the distance up from the bottom
 * edge of the bounds. contains takes coordinates on a 0 to 65535 scale across the whole canvas.
 */
#include <gtest/gtest.h>

#include "core/capture/MosaicLayout.hpp"

namespace aidra {
namespace {

// A point size w × h at the given scale gives a pixel size of w·scale × h·scale, so 1440 × 900 at
// 2.0 is 2880 × 1800 pixels; the second field is id + 1.
DisplayInfo externalDisplay(std::int64_t id, std::int64_t w, std::int64_t h, double scale, std::int64_t x, std::int64_t y) {
    return DisplayInfo{id,
                       static_cast<std::uint32_t>(id + 1),
                       static_cast<std::int64_t>(static_cast<double>(w) * scale),
                       static_cast<std::int64_t>(static_cast<double>(h) * scale),
                       w,
                       h,
                       x,
                       y,
                       scale,
                       "Écran externe " + std::to_string(id + 1)};
}

using Tile = MosaicLayout::Tile;
using Rect = MosaicLayout::Rect;

TEST(MosaicLayoutTest, TheThreeReferenceLayouts) {
    // The bounds are 3360 × 1080 points (1440 + 1920 wide), so at maxWidth 1920 the factor is
    // 1920/3360 ≈ 0.571. Tile 0 sits at (1080 − 900) × 0.571 ≈ 103, because the smaller display's
    // bottom edge is 180 points above the bottom of the bounds.
    const std::vector<DisplayInfo> sideBySide{externalDisplay(0, 1440, 900, 2.0, 0, 0), externalDisplay(1, 1920, 1080, 1.0, 1440, 0)};
    struct Case {
        std::vector<DisplayInfo> displays;
        std::int64_t maxWidth;
        MosaicLayout expected;
    };
    // In the stacked case the bounds are 1440 × 1800 and the canvas height is 2160, so the factor
    // is 1.2 and the width is 1728. The display with origin y 900 is lower, so its tile lands at y
    // 0.
    const Case cases[] = {
        {sideBySide, 1920,
         MosaicLayout{1920, 616, 3360, 1080, 0, 0, {Tile{0, Rect{0, 103, 823, 513}}, Tile{1, Rect{823, 0, 1097, 616}}}}},
        {sideBySide, 3840,
         MosaicLayout{3840, 1234, 3360, 1080, 0, 0, {Tile{0, Rect{0, 206, 1646, 1028}}, Tile{1, Rect{1646, 0, 2194, 1234}}}}},
        // One above the other: the height cap rules.
        {{externalDisplay(0, 1440, 900, 2.0, 0, 0), externalDisplay(1, 1440, 900, 2.0, 0, 900)}, 8000,
         MosaicLayout{1728, 2160, 1440, 1800, 0, 0, {Tile{0, Rect{0, 1080, 1728, 1080}}, Tile{1, Rect{0, 0, 1728, 1080}}}}},
    };
    for (const auto& c : cases) {
        const auto layout = MosaicLayout::make(c.displays, c.maxWidth);
        ASSERT_TRUE(layout) << c.maxWidth;
        EXPECT_EQ(*layout, c.expected) << c.maxWidth;
    }
}

TEST(MosaicLayoutTest, NoLayoutOutsideTwoToFifteenSizedDisplays) {
    std::vector<DisplayInfo> many;
    for (int i = 0; i < 16; ++i) many.push_back(externalDisplay(i, 800, 600, 1.0, 800 * i, 0));
    EXPECT_FALSE(MosaicLayout::make({many[0]}, 1920));
    EXPECT_FALSE(MosaicLayout::make(many, 1920));
    many.pop_back();
    EXPECT_TRUE(MosaicLayout::make(many, 1920));

    // A maxWidth of 1, a display id of 255 (the id the virtual display takes) and a zero point
    // width each make make return nothing.
    EXPECT_FALSE(MosaicLayout::make({many[0], many[1]}, 1));
    auto numbered255 = many[1];
    numbered255.id = 255;
    EXPECT_FALSE(MosaicLayout::make({many[0], numbered255}, 1920));
    auto empty = many[1];
    empty.pointWidth = 0;
    EXPECT_FALSE(MosaicLayout::make({many[0], empty}, 1920));
}

TEST(MosaicLayoutTest, NegativeOriginsAndTheVirtualDisplay) {
    const auto layout =
        MosaicLayout::make({externalDisplay(0, 1920, 1080, 1.0, -1920, -200), externalDisplay(1, 1920, 1080, 1.0, 0, 0)}, 1920);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->originX, -1920);
    EXPECT_EQ(layout->originY, -200);
    EXPECT_EQ(layout->pointWidth, 3840);
    EXPECT_EQ(layout->pointHeight, 1280);
    EXPECT_EQ(layout->width, 1920);
    EXPECT_EQ(layout->height, 640);
    // The left display is the higher one: its tile is at the top of the canvas.
    EXPECT_EQ(layout->tiles[0], (Tile{0, Rect{0, 100, 960, 540}}));
    EXPECT_EQ(layout->tiles[1], (Tile{1, Rect{960, 0, 960, 540}}));

    const DisplayInfo v = layout->displayInfo();
    // The virtual display's scale is 1920/3840 = 0.5, from canvas pixels to points.
    EXPECT_EQ(v, (DisplayInfo{255, 0, 1920, 640, 3840, 1280, -1920, -200, 0.5, "Tous les écrans"}));
    EXPECT_EQ(layout->descriptor(), (DisplayDescriptor{255, 1920, 640, 0.5, "Tous les écrans"}));
}

TEST(MosaicLayoutTest, PointerOverAGapIsNotOnADisplay) {
    // 1440 × 900 beside 1920 × 1080, tops aligned: under the smaller one lies a gap.
    const auto layout =
        MosaicLayout::make({externalDisplay(0, 1440, 900, 2.0, 0, 0), externalDisplay(1, 1920, 1080, 1.0, 1440, 0)}, 1920);
    ASSERT_TRUE(layout);
    // The smaller display covers only the top 900 of the 1080 points on the left, so the canvas's
    // bottom-left corner maps to no display.
    EXPECT_TRUE(layout->contains(0, 0));          // top-left pixel of the canvas
    EXPECT_TRUE(layout->contains(65535, 65535));  // bottom-right, on the second display
    EXPECT_FALSE(layout->contains(1000, 65535));  // bottom-left: under the first display
    EXPECT_TRUE(layout->contains(1000, 1000));
}

}  // namespace
}  // namespace aidra
