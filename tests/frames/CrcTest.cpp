/*
 * Checks the CRC-16 used for outgoing commands and incoming frames: the check value of the nine
 * digits, the all-FF result on empty input, and which frame bytes the check covers.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frames/Crc16.h"

namespace ravo {
namespace {

// Copies a frame into the state one-based, leaving index 0 unused, and sets its length, the layout
// the frame check reads.
void load(ReceiverState& st, const std::string& f) {
    st.frameLength = static_cast<int>(f.size());
    for (size_t i = 0; i < f.size(); ++i) st.frameBytes[i + 1] = static_cast<unsigned char>(f[i]);
}

TEST(Crc16, CheckValueOfTheNineDigits) {
    ReceiverState st;
    // The nine ASCII digits give 4B37, kept as low byte 37 and high byte 4B.
    st.commandText = "123456789";
    commandCrc(st);
    EXPECT_EQ(st.crcLow, 0x37);
    EXPECT_EQ(st.crcHigh, 0x4B);
    // Empty input leaves the register at its start value FFFF.
    st.commandText.clear();
    commandCrc(st);
    EXPECT_EQ(st.crcLow, 0xFF);
    EXPECT_EQ(st.crcHigh, 0xFF);
}

TEST(Crc16, FrameCheckCoversBytesTwoToLengthMinusTwo) {
    ReceiverState st;
    const std::string good = test::bytes({0x82, 0x00, 0x12, 0x34, 0x0C, 0x00, 0x00, 0x00, 0x5A, 0xE6, 0x44});
    load(st, good);
    checkFrameCrc(st);
    EXPECT_TRUE(st.crcOk);
    EXPECT_EQ(st.crcLow, 0xE6);
    EXPECT_EQ(st.crcHigh, 0x44);

    // Changing byte 1, the type code, does not change the result, since the check starts at byte
    // 2.
    std::string otherType = good;
    otherType[0] = static_cast<char>(0x99);
    load(st, otherType);
    checkFrameCrc(st);
    EXPECT_TRUE(st.crcOk) << "the type code is not covered";

    std::string swapped = good;
    // Swapping the received CRC pair to 44 E6 fails the check, while crcLow keeps the computed E6
    // rather than a received byte.
    std::swap(swapped[9], swapped[10]);
    load(st, swapped);
    checkFrameCrc(st);
    EXPECT_FALSE(st.crcOk);
    EXPECT_EQ(st.crcLow, 0xE6) << "the register holds the computed CRC";
}

}  // namespace
}  // namespace ravo
