#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace viloris {
namespace {

struct PlacementCase {
    const char *name;
    QSize screen;
    QPoint offsets;
};
void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementTest, CentresTheWindowCuttingTowardZero)
{
    EXPECT_EQ(centred_window_offsets(GetParam().screen), GetParam().offsets);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacementTest,
                         ::testing::Values(
                             // The common laptop screen.
                             PlacementCase{"screen_1366x768", {1366, 768}, {183, 14}},
                             // Odd sizes leave half a pixel, which is cut off.
                             PlacementCase{"screen_1365x767", {1365, 767}, {182, 13}},
                             PlacementCase{"screen_1920x1080", {1920, 1080}, {460, 170}},
                             // Exactly the window's size: at the corner.
                             PlacementCase{"screen_of_window_size", {1000, 740}, {0, 0}},
                             // Smaller than the window: negative offsets, used as they are.
                             PlacementCase{"screen_800x600", {800, 600}, {-100, -70}},
                             // Cutting toward zero, not flooring: -50.5 gives -50, -0.5 gives 0.
                             PlacementCase{"screen_899x739", {899, 739}, {-50, 0}}));

} // namespace
} // namespace viloris
