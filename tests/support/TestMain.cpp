#include <gmock/gmock.h>
#include <gtest/gtest.h>

// ctest runs one suite per start of this program. A suite with a skipped test exits with 77, which
// ctest reports as skipped: a test that could not run shows in the summary instead of passing.
int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    if (const int failed = RUN_ALL_TESTS()) return failed;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
