// Test entry point: every test runs with the time zone pinned to UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "driver/optional_services.h"

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    tzset();
    tarsel::LookUpOptionalServices();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
