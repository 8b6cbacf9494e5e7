// The profile window's logic without a window: what its sampling timer takes from
// the temperature box, its period, and what survives closing and reopening.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace ravo {
namespace {

struct Profile : ::testing::Test {
    test::Rig rig;
    ProfileWindow& profile() { return ReceiverInternals::profile(rig.rx); }
    void type(Field f, const std::string& text) { rig.rx.type({f, 0}, text); }
    // A temperature frame on VHF: address 1234, word W in half degrees.
    void temperatureFrom(int address, int high, int low) {
        rig.feed(test::frame({0x82, 0, address >> 8, address & 0xFF, 0x03, high, low, 0x00, 0x00}));
    }
};

TEST_F(Profile, EachTickSamplesTheTemperatureBoxAsABar) {
    const struct {
        const char* text;
        double width;  // twips
    } cases[] = {
        {"", 0},          // nothing received yet
        {"21.5", 3225},   // 150 twips a degree
        {"70", 10500},    // just past the last grid line
        {"255", 38250},   // what a sensor error hands over
        {"-5", -750},     // drawn as no bar by the window
        {"12abc", 1800},  // read as a number up to its first non-digit
    };
    profile().openAddress(1234);
    for (const auto& c : cases) {
        type(Field::txt_profiletemp, c.text);
        profile().timerTick();
        EXPECT_EQ(profile().barWidth(0), c.width) << c.text;
    }
    // The oldest bars moved up one place per tick.
    EXPECT_EQ(profile().barWidth(4), 3225);
    EXPECT_EQ(profile().barWidth(6), 0);
}

TEST_F(Profile, ThePeriodFollowsItsBoxAndStopsAtZeroOrBelow) {
    const struct {
        const char* text;
        long long ms;
    } cases[] = {
        {"2", 2000}, {"0.5", 500}, {"", 0}, {"-1", 0}, {"1e12", 2147483647},
    };
    profile().openAddress(1);
    for (const auto& c : cases) {
        type(Field::txt_update, c.text);
        EXPECT_EQ(profile().intervalMs(), c.ms) << c.text;
        EXPECT_EQ(profile().timerEnabled(), c.ms > 0) << c.text;
    }
}

TEST_F(Profile, AReadingOfTheProfiledAddressLoadsItHiddenAndExitForgetsTheBars) {
    // Address 0 is profiled before any double-click.
    temperatureFrom(0, 0x00, 0x2B);  // 21.5 degrees
    ASSERT_TRUE(profile().loaded());
    EXPECT_FALSE(profile().shown());
    EXPECT_EQ(rig.cell(Field::txt_profiletemp, 0), "21.5");
    profile().timerTick();

    // Another address: the bars stay, the new transmitter's samples join them.
    profile().openAddress(1234);
    EXPECT_TRUE(profile().shown());
    EXPECT_EQ(profile().barWidth(0), 3225);
    temperatureFrom(1234, 0x00, 0x14);  // 10 degrees
    profile().timerTick();
    EXPECT_EQ(profile().barWidth(0), 1500);
    EXPECT_EQ(profile().barWidth(1), 3225);
    temperatureFrom(99, 0x00, 0x64);  // not profiled: no sample
    EXPECT_EQ(rig.cell(Field::txt_profiletemp, 0), "10");

    profile().exit();
    EXPECT_FALSE(profile().loaded());
    EXPECT_EQ(rig.state().profileAddress, 1234);
    profile().timerTick();  // a closed window does not sample
    profile().openAddress(1234);
    for (int i = 0; i < ProfileWindow::kBars; ++i) ASSERT_EQ(profile().barWidth(i), 0) << i;
    EXPECT_EQ(profile().intervalMs(), 2000);
}

}  // namespace
}  // namespace ravo
