// The window tests need one QApplication for the whole run; the platform is
// "offscreen" (set by the test registration), so no display is needed.
//
// Every load through the window is recorded in the archive the user's
// settings name, and a record the archive cannot take waits in the user's
// queue: the tests get a home folder of their own, in Qt's test locations,
// so that they never touch the real archive, queue or settings.
//
// Every test here also fails, saying why, on a machine whose "helvetica" is
// a face of other metrics than the window is laid out with (window_font.h):
// no layout can then be measured with another font unnoticed.
#include "archive/archive_engines.h"
#include "window_font.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

class WindowFontCheck : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const auto mismatch = viloris::test::window_font_mismatch(QFont(u"helvetica"_s)))
            ADD_FAILURE() << mismatch->toStdString();
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::AddGlobalTestEnvironment(new WindowFontCheck);
    // The PostgreSQL server some window tests start is stopped while the
    // application still runs.
    ::testing::AddGlobalTestEnvironment(new viloris::testing_support::ServerEnvironment);
    return RUN_ALL_TESTS();
}
