// Qt SQL finds its drivers through the application's library paths: the
// archive tests run under a QCoreApplication. The PostgreSQL server that
// tests start is stopped before it goes.

#include "archive_engines.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new viloris::testing_support::ServerEnvironment);
    return RUN_ALL_TESTS();
}
