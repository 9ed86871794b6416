/*
 * Table-driven tests of PointerMapping's geometry: aspect-fit letter-boxing, view points mapped to
 * 16-bit wire coordinates, containment, and the order in which held buttons are released. A
 * further test covers ScrollAccumulator, which turns wheel and trackpad deltas into whole steps
 * and carries the remainder forward. The PrintTo overloads let gtest print ViewRect and
 * WirePosition values when an EXPECT_EQ fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/session/PointerMapping.hpp"
#include "console/session/ScrollAccumulator.hpp"

namespace aidra {

// gtest finds PrintTo by argument-dependent lookup, so it has to sit in the same namespace as
// ViewRect.
void PrintTo(const ViewRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
void PrintTo(const WirePosition& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

// The infinities and NaN check that coordinates and deltas which cannot be read are clamped or
// ignored, never passed through.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PointerMapping, AspectFitLetterBoxes) {
    struct Case {
        ViewRect bounds;
        ViewSize content;
        ViewRect expected;
    };
    // Worked case: 1920 by 1080 content in a 1280 by 820 area is 1280 wide and 1280 × 1080 / 1920
    // = 720 tall. That leaves (820 − 720) / 2 = 50 above it, so y is 20 + 50 = 70. The last case
    // reads negative sizes as extending left and up, which gives (0, 50, 100, 100). Content of 200
    // by 100 then fits as (0, 50, 100, 50).
    const Case cases[] = {
        {{0, 0, 1000, 1000}, {2000, 1000}, {0, 250, 1000, 500}},    // wider: bars above and below
        {{0, 0, 1000, 1000}, {1000, 2000}, {250, 0, 500, 1000}},    // taller: bars left and right
        {{10, 20, 400, 300}, {400, 300}, {10, 20, 400, 300}},       // same shape
        {{10, 20, 1280, 820}, {1920, 1080}, {10, 70, 1280, 720}},   // a session window, 16:9 host
        {{0, 0, 1000, 1000}, {0, 1080}, {0, 0, 1000, 1000}},        // no content: bounds unchanged
        {{0, 0, 1000, 1000}, {1920, -1}, {0, 0, 1000, 1000}},
        {{5, 5, 0, 100}, {1920, 1080}, {5, 5, 0, 100}},             // empty bounds unchanged
        {{100, 100, -100, -50}, {200, 100}, {0, 50, 100, 50}},      // bounds read standardised
    };
    for (const auto& c : cases) EXPECT_EQ(PointerMapping::aspectFit(c.bounds, c.content), c.expected);
}

TEST(PointerMapping, NormalizedOverTheImage) {
    const ViewRect image{0, 0, 1001, 801};
    struct Case {
        ViewPoint point;
        ViewRect rect;
        WirePosition expected;
    };
    // The divisor is one less than the size, at least 1. For the 1001-wide image, 500 / 1000 ×
    // 65535 = 32767.5, which rounds to 32768, and 250 gives 16383.75, which rounds to 16384. In
    // the letter-boxed case, x is 640 / 1279 × 65535 ≈ 32792.6, giving 32793; y is (769 − 50) /
    // 719, which is the full 65535. NaN maps to 0 and +infinity to 65535; −infinity x gives 0, and
    // y 10 / 800 × 65535 gives 819.
    const Case cases[] = {
        {{0, 0}, image, {0, 0}},
        {{1000, 800}, image, {65535, 65535}},  // one unit before the far edge is already the end
        {{500, 400}, image, {32768, 32768}},   // 32767.5 rounds away from zero
        {{-3, 900}, image, {0, 65535}},        // clamped on both sides
        {{1001, 801}, image, {65535, 65535}},
        {{250, 200}, image, {16384, 16384}},
        // The letter-boxed image of a 16:9 host in a 1280 by 820 view starts 50 points down.
        {{640, 50}, {0, 50, 1280, 720}, {32793, 0}},
        {{0, 769}, {0, 50, 1280, 720}, {0, 65535}},
        // Two units or fewer: the divisor is 1.
        {{0.5, 0.5}, {0, 0, 2, 2}, {32768, 32768}},
        {{0.5, 0.25}, {0, 0, 1, 0}, {32768, 16384}},
        {{kNaN, kInf}, image, {0, 65535}},
        {{-kInf, 10}, image, {0, 819}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointerMapping::normalized(c.point, c.rect), c.expected) << c.point.x << ", " << c.point.y;
}

// The rectangle is half-open: its left and top edges are inside, its right and bottom edges (x +
// width, y + height) are not.
TEST(PointerMapping, ContainsExcludesTheFarEdges) {
    const ViewRect r{10, 20, 100, 50};
    EXPECT_TRUE(PointerMapping::contains({10, 20}, r));
    EXPECT_TRUE(PointerMapping::contains({109.99, 69.99}, r));
    EXPECT_FALSE(PointerMapping::contains({110, 30}, r));
    EXPECT_FALSE(PointerMapping::contains({50, 70}, r));
    EXPECT_FALSE(PointerMapping::contains({9.99, 30}, r));
    EXPECT_FALSE(PointerMapping::contains({kNaN, 30}, r));
    EXPECT_FALSE(PointerMapping::contains({10, 20}, {10, 20, 0, 50}));  // empty holds nothing
    // A rect with negative size is read as the area from (0, 0) to (10, 10), which contains (5,
    // 5).
    EXPECT_TRUE(PointerMapping::contains({5, 5}, {10, 10, -10, -10}));
}

TEST(PointerMapping, ReleaseStepsLeftRightMiddle) {
    using B = PointerEvent::Buttons;
    struct Case {
        std::uint8_t held;
        std::vector<std::uint8_t> steps;
    };
    // The steps show left is bit 1, right bit 2 and middle bit 4, released in that order. Each
    // step is the set still held, so 7 goes to 6, then 4, then 0. Any bit outside those three is
    // never released: 0x0b only drops to 0x08.
    const Case cases[] = {
        {7, {6, 4, 0}}, {5, {4, 0}}, {6, {4, 0}}, {3, {2, 0}}, {2, {0}}, {4, {0}}, {0, {}},
        {0x0b, {0x0a, 0x08}},  // an unnamed bit stays held
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> got;
        // B(c.held) builds the button set from raw bits; rawValue turns each step back into bits
        // for comparison.
        for (B step : PointerMapping::releaseSteps(B(c.held))) got.push_back(step.rawValue);
        EXPECT_EQ(got, c.steps) << int(c.held);
    }
}

TEST(ScrollAccumulator, CarriesTheRemainderBetweenEvents) {
    using S = ScrollAccumulator::Steps;
    struct Event {
        bool precise;
        double dx, dy;
        S steps;
        double restX, restY;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    // Wheel deltas count one step per unit, and trackpad deltas one step per 40 units (10 / 40 =
    // 0.25). Steps are cut toward zero: −1.2 gives −1 step, leaving −0.2. In the flick, −0.25 − 90
    // / 40 = −2.5, which gives −2 steps and leaves −0.5. Deltas beyond 16 bits are clamped to
    // 32767 and −32768, and their remainder is discarded. Non-finite deltas count as 0, so the 0.5
    // rests survive, and the later 20 / 40 completes one y step.
    const Case cases[] = {
        {"wheel, one and a half twice", {{false, 0, 1.5, {0, 1}, 0, 0.5}, {false, 0, 1.5, {0, 2}, 0, 0}}},
        {"wheel, negative fractions", {{false, 0, -0.6, {0, 0}, 0, -0.6}, {false, 0, -0.6, {0, -1}, 0, -0.2}}},
        {"trackpad, 40 units a step",
         {{true, 10, 0, {0, 0}, 0.25, 0}, {true, 10, 0, {0, 0}, 0.5, 0}, {true, 10, 0, {0, 0}, 0.75, 0},
          {true, 10, 0, {1, 0}, 0, 0}}},
        {"trackpad, upward flick", {{true, 0, -10, {0, 0}, 0, -0.25}, {true, 0, -90, {0, -2}, 0, -0.5}}},
        {"beyond 16 bits is dropped", {{false, 100000, -100000, {32767, -32768}, 0, 0}, {false, 0.5, 0, {0, 0}, 0.5, 0}}},
        {"the remainder keeps its sign", {{false, 0.7, 0, {0, 0}, 0.7, 0}, {false, -1.2, 0, {0, 0}, -0.5, 0}}},
        {"unreadable deltas count as 0",
         {{false, 0.5, 0.5, {0, 0}, 0.5, 0.5}, {false, kNaN, kInf, {0, 0}, 0.5, 0.5}, {true, -kInf, 20, {0, 1}, 0.5, 0}}},
    };
    for (const auto& c : cases) {
        ScrollAccumulator acc;
        int i = 0;
        for (const auto& e : c.events) {
            // Tags any failure with the case name and event index, since many events share one
            // EXPECT.
            SCOPED_TRACE(std::string(c.name) + ", event " + std::to_string(i++));
            EXPECT_EQ(acc.add(e.precise, e.dx, e.dy), e.steps);
            EXPECT_NEAR(acc.restX, e.restX, 1e-9);
            EXPECT_NEAR(acc.restY, e.restY, 1e-9);
            // After every event, the remainder stays strictly below one step in either direction.
            EXPECT_LT(std::abs(acc.restX), 1.0);
            EXPECT_LT(std::abs(acc.restY), 1.0);
        }
    }
}

}  // namespace
}  // namespace aidra
