#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "import/ReaderProcess.h"

// ctest runs one suite per start of this program. A suite with a skipped test exits with 77, which
// ctest reports as skipped: a test that could not run shows in the summary instead of passing.
// Imports read files through the reader program this build made, whichever suite runs alone.
int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    nivlet::ReaderProcess::setExecutable(std::filesystem::path(NIVLET_BINARY_DIR) / "tools" / "nivlet-import-reader");
    if (const int failed = RUN_ALL_TESTS()) return failed;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
