// Qt SQL finds its drivers through the application's library paths, and the
// archive thread's answers arrive through the event loop: the tests run
// under a QCoreApplication.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
