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

namespace viloris {
namespace {

// Windows 10's frame at 100 %: the title bar and the resize borders that Qt
// counts in a window's frame. The display scaling scales it with the rest,
// so in logical pixels it stays about the same.
constexpr QMargins kWindowsFrame(8, 31, 8, 8);

struct FitCase {
    const char *name;
    ScreenArea screen; // logical pixels: device pixels / scale factor
    QMargins frame;
    WindowPlacement expected;
};
void PrintTo(const FitCase &c, std::ostream *os)
{
    *os << c.name;
}

// The screens are given in device pixels with a bottom taskbar of
// `taskbar` device pixels, at a display scaling of `scale`, the way Qt
// reports them in logical pixels.
ScreenArea scaled(QSize device, int taskbar, double scale)
{
    const QSize size(qRound(device.width() / scale), qRound(device.height() / scale));
    return {size, QRect(0, 0, size.width(), qRound((device.height() - taskbar) / scale))};
}

class WindowFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitTest, KeepsTheFormulaWhereItFitsAndTheWholeWindowInTheFreeAreaOtherwise)
{
    const FitCase &c = GetParam();
    const WindowPlacement placement = main_window_placement(c.screen, c.frame);
    EXPECT_EQ(placement, c.expected);
    // Wherever the formula was left, the window and its frame lie inside
    // the free area (given room for the frame at all), and the window may
    // be made no larger than it opens.
    const QRect outer(placement.position, placement.size.grownBy(c.frame));
    const QSize frame_size = QSize(0, 0).grownBy(c.frame);
    const bool room_for_frame =
        c.screen.available.width() > frame_size.width() && c.screen.available.height() > frame_size.height();
    if (placement.size != MAIN_WINDOW_SIZE && room_for_frame) {
        EXPECT_TRUE(c.screen.available.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    }
    EXPECT_LE(placement.minimum.width(), placement.size.width());
    EXPECT_LE(placement.minimum.height(), placement.size.height());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitTest,
    ::testing::Values(
        // The formula's own cases: it fits, nothing changes.
        FitCase{"whole_1366x768_no_frame",
                ScreenArea::whole({1366, 768}),
                {},
                {{183, 14}, {1000, 740}, {950, 700}}},
        FitCase{"whole_1920x1080_framed",
                ScreenArea::whole({1920, 1080}),
                kWindowsFrame,
                {{460, 170}, {1000, 740}, {950, 700}}},
        FitCase{"taskbar_40_1920x1080_framed",
                scaled({1920, 1080}, 40, 1.0),
                kWindowsFrame,
                {{460, 170}, {1000, 740}, {950, 700}}},
        // A taskbar on the left leaves the formula's place free.
        FitCase{"left_taskbar_1366x768",
                {{1366, 768}, QRect(62, 0, 1304, 768)},
                {},
                {{183, 14}, {1000, 740}, {950, 700}}},
        // 1366x768 with a 40-pixel taskbar: the buttons sat under it. The
        // width still fits and keeps its offset; the height is what is free.
        FitCase{"taskbar_40_1366x768_no_frame",
                scaled({1366, 768}, 40, 1.0),
                {},
                {{183, 0}, {1000, 728}, {950, 700}}},
        FitCase{"taskbar_40_1366x768_framed",
                scaled({1366, 768}, 40, 1.0),
                kWindowsFrame,
                {{183, 0}, {1000, 689}, {950, 689}}},
        // Without a taskbar the title bar alone pushes the bottom off a
        // 1366x768 screen.
        FitCase{"whole_1366x768_framed",
                ScreenArea::whole({1366, 768}),
                kWindowsFrame,
                {{183, 0}, {1000, 729}, {950, 700}}},
        // A taskbar at the top: the window starts below it.
        FitCase{"top_taskbar_1366x768",
                {{1366, 768}, QRect(0, 40, 1366, 728)},
                {},
                {{183, 40}, {1000, 728}, {950, 700}}},
        // 125 % on 1366x768: 1093x614 logical, the minimum itself no longer
        // fits and shrinks with the window.
        FitCase{"taskbar_40_1366x768_at_125",
                scaled({1366, 768}, 40, 1.25),
                kWindowsFrame,
                {{46, 0}, {1000, 543}, {950, 543}}},
        // 150 % on 1366x768: 911x512 logical, too narrow as well.
        FitCase{"taskbar_40_1366x768_at_150",
                scaled({1366, 768}, 40, 1.5),
                kWindowsFrame,
                {{0, 0}, {895, 446}, {895, 446}}},
        // 150 % on 1920x1080, the default of many laptops: 1280x720.
        FitCase{"taskbar_40_1920x1080_at_150",
                scaled({1920, 1080}, 40, 1.5),
                kWindowsFrame,
                {{140, 0}, {1000, 654}, {950, 654}}},
        // A screen smaller than the window: the window fills it.
        FitCase{"whole_800x600", ScreenArea::whole({800, 600}), {}, {{0, 0}, {800, 600}, {800, 600}}},
        // A free area narrower than the frame leaves one pixel of window.
        FitCase{"absurd_free_area",
                {{100, 100}, QRect(0, 0, 10, 10)},
                kWindowsFrame,
                {{-3, -15}, {1, 1}, {1, 1}}}));

} // namespace
} // namespace viloris

namespace viloris {
namespace {

struct SideCase {
    const char *name;
    QSize wanted;
    QRect available;
    QRect expected; // the frame's corner, the size without the frame
};
void PrintTo(const SideCase &c, std::ostream *os)
{
    *os << c.name;
}

class SideWindowTest : public ::testing::TestWithParam<SideCase> {};

TEST_P(SideWindowTest, OpensCentredInTheFreeAreaAndNoLargerThanIt)
{
    const SideCase &c = GetParam();
    EXPECT_EQ(side_window_geometry(c.wanted, c.available, kWindowsFrame), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SideWindowTest,
    ::testing::Values(
        // Room enough: the wanted size, centred with its frame.
        SideCase{"plot_on_1920x1040", {1000, 760}, QRect(0, 0, 1920, 1040), QRect(452, 120, 1000, 760)},
        // 1366x768 less a 40-pixel taskbar: the plot's 760 pixels do not fit.
        SideCase{"plot_on_1366x728", {1000, 760}, QRect(0, 0, 1366, 728), QRect(175, 0, 1000, 689)},
        // A free area that starts below a top taskbar.
        SideCase{"results_under_top_taskbar", {900, 640}, QRect(0, 40, 1366, 728), QRect(225, 64, 900, 640)},
        // 150 % on 1366x768: narrower and lower than the window.
        SideCase{"plot_at_150", {1000, 760}, QRect(0, 0, 911, 485), QRect(0, 0, 895, 446)}));

} // namespace
} // namespace viloris

namespace viloris {
namespace {

// A screen and taskbar in device pixels at a display scaling, as Qt reports
// them in logical pixels: each length divided by the scaling and rounded.
struct DeviceScreen {
    const char *name;
    QSize device;
    int taskbar; // device pixels at the bottom
    double scale;
};
void PrintTo(const DeviceScreen &c, std::ostream *os)
{
    *os << c.name;
}

int logical(int device, double scale)
{
    return qRound(device / scale);
}

// Qt makes a window's device pixels from its logical ones the same way:
// the corner and the size each times the scaling, rounded.
int device_end(int start, int length, double scale)
{
    return qRound(start * scale) + qRound(length * scale);
}

class DevicePixelsTest : public ::testing::TestWithParam<DeviceScreen> {};

// The main window and a side window, frame included, end on the screen's
// last free device pixel or before it, at every scaling; where the window
// fits as it is, nothing moved.
TEST_P(DevicePixelsTest, TheWindowsLieOnTheScreenInDevicePixels)
{
    const DeviceScreen &c = GetParam();
    const QRect geometry(0, 0, logical(c.device.width(), c.scale), logical(c.device.height(), c.scale));
    const QRect available(0, 0, geometry.width(), logical(c.device.height() - c.taskbar, c.scale));
    const ScreenArea screen = screen_area_of(geometry, available, c.scale);
    const int free_width = c.device.width();
    const int free_height = c.device.height() - c.taskbar;

    const WindowPlacement main = main_window_placement(screen, kWindowsFrame);
    const QSize outer = main.size.grownBy(kWindowsFrame);
    EXPECT_LE(device_end(main.position.x(), outer.width(), c.scale), free_width) << "main window, across";
    EXPECT_LE(device_end(main.position.y(), outer.height(), c.scale), free_height) << "main window, down";
    EXPECT_GE(main.position.x(), 0);
    EXPECT_GE(main.position.y(), 0);

    const QRect side = side_window_geometry({1000, 760}, screen.available, kWindowsFrame);
    const QSize side_outer = side.size().grownBy(kWindowsFrame);
    EXPECT_LE(device_end(side.x(), side_outer.width(), c.scale), free_width) << "side window, across";
    EXPECT_LE(device_end(side.y(), side_outer.height(), c.scale), free_height) << "side window, down";
}

INSTANTIATE_TEST_SUITE_P(Scalings, DevicePixelsTest,
                         ::testing::Values(
                             // 911 logical pixels across stand for 1366: a window of 911 was 1367.
                             DeviceScreen{"laptop_1366x768_at_150", {1366, 768}, 40, 1.5},
                             DeviceScreen{"laptop_1366x768_at_125", {1366, 768}, 40, 1.25},
                             DeviceScreen{"laptop_1366x768_at_175", {1366, 768}, 48, 1.75},
                             DeviceScreen{"full_hd_at_150", {1920, 1080}, 60, 1.5},
                             DeviceScreen{"full_hd_at_175", {1920, 1080}, 70, 1.75},
                             DeviceScreen{"hd_1280x720_at_150", {1280, 720}, 60, 1.5},
                             // Odd device lengths at 200 %: 1365 is given as 683.
                             DeviceScreen{"odd_1365x767_at_200", {1365, 767}, 81, 2.0},
                             DeviceScreen{"laptop_1366x768_at_100", {1366, 768}, 40, 1.0}),
                         [](const ::testing::TestParamInfo<DeviceScreen> &param_info) {
                             return std::string(param_info.param.name);
                         });

struct LengthCase {
    const char *name;
    int given;
    double scale;
    int usable;
};
void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.name;
}

class WholeDevicePixelsTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(WholeDevicePixelsTest, ShrinksOnlyWhatCouldEndOffTheScreen)
{
    const LengthCase &c = GetParam();
    const QRect free(62, 40, c.given, c.given);
    EXPECT_EQ(on_whole_device_pixels(free, c.scale), QRect(62, 40, c.usable, c.usable));
}

INSTANTIATE_TEST_SUITE_P(Lengths, WholeDevicePixelsTest,
                         ::testing::Values(
                             // 100 %: logical pixels are device pixels.
                             LengthCase{"at_100", 1366, 1.0, 1366},
                             // 911 at 150 % may be 1366 device pixels, which hold 910 (1365).
                             LengthCase{"at_150_rounded_up", 911, 1.5, 910},
                             // 512 at 150 % is at least 768 device pixels (767 would be 511.33),
                             // which hold all 512.
                             LengthCase{"at_150_whole", 512, 1.5, 512},
                             // 1093 at 125 % is at least 1366 device pixels; 1093 is 1366.25.
                             LengthCase{"at_125_kept", 1093, 1.25, 1093},
                             // 683 at 200 % may be 1365 device pixels: 682.
                             LengthCase{"at_200", 683, 2.0, 682},
                             // Nothing to shrink, and no scaling known.
                             LengthCase{"empty", 0, 1.5, 0}, LengthCase{"no_scaling", 911, 0.0, 911}),
                         [](const ::testing::TestParamInfo<LengthCase> &param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
} // namespace viloris
