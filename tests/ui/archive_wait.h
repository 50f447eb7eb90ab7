#pragma once

// The window's records and checks run off its thread and answer later: a
// test that looks at what they did waits for the answers first, as a
// technician would see them arrive.

#include "ui/main_window.h"

#include <QTest>

#include <gtest/gtest.h>

namespace viloris::test {

inline void wait_for_archive(const MainWindow &window)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.archive_work_pending(); }, 60000))
        << "the archive did not answer within a minute";
}

} // namespace viloris::test
