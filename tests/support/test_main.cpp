// Test entry point: every test runs with the time zone pinned to UTC, and starts with the
// classic report: a test that leaves --modern set fails the test that follows it, so that
// no default golden can be compared with a --modern report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "driver/optional_services.h"

namespace {

class ClassicReportAtStart : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        if (tarsel::Options.modern) {
            ADD_FAILURE() << "--modern was left set by an earlier test";
            tarsel::Options.modern = 0;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    tzset();
    tarsel::LookUpOptionalServices();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ClassicReportAtStart);
    return RUN_ALL_TESTS();
}
