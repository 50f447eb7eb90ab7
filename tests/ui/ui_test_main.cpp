// The window tests need one QApplication for the whole run; the platform is
// "offscreen" (set by the test registration), so no display is needed.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
