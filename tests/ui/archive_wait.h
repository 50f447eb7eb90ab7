#pragma once

// The windows' records, checks and looks at the archive run off their
// thread and answer later: a test that looks at what they did waits for the
// answers first, as a technician would see them arrive.

#include "ui/main_window.h"

#include <QTest>

#include <gtest/gtest.h>

namespace viloris::test {

// Any window that uses the archive off its thread: the main window, the
// archive window, the trend window.
template <typename Window> void wait_for_archive(const Window &window)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.archive_work_pending(); }, 60000))
        << "the archive did not answer within a minute";
}

} // namespace viloris::test
