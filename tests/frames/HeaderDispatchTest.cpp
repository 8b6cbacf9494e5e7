/*
 * Drives frames through a test rig's receiver and checks what the header stage and the type-code
 * dispatch make of them. Header tests read address, status, payload and signal level back from the
 * receiver state. Dispatch tests walk kDispatchTable against findDispatchRow and the frame layer's
 * own type-code predicates, so the two stay in step. Repeat tests feed two temperature frames of
 * one transmitter at set clock times and count the messages that result.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "decoders/Dispatch.h"
#include "frames/FrameExtraction.h"

namespace ravo {
namespace {

using test::bytes;
using test::frame;

// The three address bytes are read big-endian: 01 02 03 gives 1*65536 + 2*256 + 3 = 66051. The
// expected signal levels match the high nibble of the last byte: 0x5A gives 5 here, and 0x70 gives
// 7 in the next test.
TEST(Header, AddressStatusPayloadAndSignalLevel) {
    test::Rig rig;  // VHF; a UHF-only type, so it ends as a bad frame after the header stage
    rig.feed(frame({0x83, 0x01, 0x02, 0x03, 0x45, 0x10, 0x20, 0x30, 0x5A}));
    const ReceiverState& st = rig.rx.state();
    EXPECT_EQ(st.frame.address, 66051);
    EXPECT_EQ(st.frame.status, 0x45);
    EXPECT_EQ(st.frame.payload[0], 0x10);
    EXPECT_EQ(st.frame.payload[3], 0x5A);
    EXPECT_EQ(st.frame.signalLevel, " 5");
    // After selectBand(false) the next frame is read on the other band, and this test expects its
    // signal level to be empty there.
    rig.rx.selectBand(false);
    rig.feed(frame({0xF1, 0x01, 0x02, 0x04, 0x45, 0x10, 0x20, 0x30, 0x5A}));
    EXPECT_EQ(st.frame.signalLevel, "");
}

// Address bytes 00 04 D2 give 1234, and temperature bytes 00 2B give 43, shown as 21.5; byte(1)
// holding 0x82 checks where the wrapped item starts in the state's bytes.
TEST(Header, WrappedPayloadOnVhfReadsOnePositionLater) {
    test::Rig rig;
    // 12 bytes: type, one byte ahead of the address, address 00 04 D2, status 0x03, ...
    rig.feed(test::stxWrapped(frame({0x82, 0x77, 0x00, 0x04, 0xD2, 0x03, 0x00, 0x2B, 0x00, 0x70})));
    const ReceiverState& st = rig.rx.state();
    EXPECT_EQ(st.frame.address, 1234);
    EXPECT_EQ(st.frame.status, 0x03);
    EXPECT_EQ(st.frame.signalLevel, " 7");
    EXPECT_EQ(st.byte(1), 0x82);
    EXPECT_EQ(rig.message(), "Temperature - Address:  1234  Temp 1 =  21.5  F/W V 3 - 12:00:00");
}

// Sixteen codes. The size is asserted first so the loop never indexes past the table.
TEST(Dispatch, TableHoldsEveryTypeCodeOnceInOrder) {
    const int order[] = {0x82, 0x83, 0x84, 0x85, 0x86, 0x8A, 0x7A, 0x7B,
                         0x81, 0x87, 0x88, 0x89, 0x8B, 0x8F, 0xF1, 0xF2};
    ASSERT_EQ(kDispatchTable.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(kDispatchTable[i].typeCode, order[i]);
}

// A row with a decoder must be found exactly on the bands its Band allows: VhfOnly rows miss on
// UHF, UhfOnly rows miss on VHF, and the rest hit on both. Rows without decode are skipped.
TEST(Dispatch, BandConditions) {
    for (const FamilyRow& row : kDispatchTable) {
        if (!row.decode) continue;
        const bool onVhf = findDispatchRow(row.typeCode, true) == &row;
        const bool onUhf = findDispatchRow(row.typeCode, false) == &row;
        EXPECT_EQ(onVhf, row.band != Band::UhfOnly) << row.family;
        EXPECT_EQ(onUhf, row.band != Band::VhfOnly) << row.family;
    }
    EXPECT_EQ(findDispatchRow(0x99, true), nullptr);
}

// The frame layer cannot include the decoders and keeps its own set of type codes:
// every code of the table starts an item after STX and no other does; those that
// arrive as binary frames or text lines also start those, and no other does.
TEST(Dispatch, FrameLayerKnowsTheTypeCodesOfTheTable) {
    // All 256 byte values are tried, so the test fails whether the frame layer knows a code the
    // table lacks or the reverse.
    for (int code = 0; code < 256; ++code) {
        const FamilyRow* row = nullptr;
        for (const FamilyRow& r : kDispatchTable)
            if (r.typeCode == code) row = &r;
        EXPECT_EQ(isStxTypeCode(code), row != nullptr) << std::hex << code;
        EXPECT_EQ(isFrameTypeCode(code), row && !row->wrappedOnly) << std::hex << code;
    }
}

// 0x83 is the UHF-only type of the first header test; on VHF it counts one error, and its message
// is the raw form starting with $83.
TEST(Dispatch, UhfOnlyTypeOnVhfIsABadFrame) {
    test::Rig rig(/*vhf=*/true);
    rig.feed(frame({0x83, 0x00, 0x00, 0x05, 0x00, 0x06, 0xA4, 0x17, 0x70}));
    EXPECT_EQ(rig.rx.state().errorCount, 1u);
    EXPECT_EQ(rig.message().substr(0, 4), "$83,");
}

// The hex text of an Rtl line passes as a CRC-good frame, but type 0x99 has no row, so it still
// counts one error and prints each byte as $ plus hex without leading zeros.
TEST(Dispatch, RtlLineCountsAsCrcGoodButNeedsADecoder) {
    test::Rig rig;
    rig.feed("Rtl 99000102030405060708\r\n");
    EXPECT_TRUE(rig.rx.state().crcOk);
    EXPECT_EQ(rig.rx.state().errorCount, 1u);
    EXPECT_EQ(rig.message(), "$99,$0,$1,$2,$3,$4,$5,$6,$7,$E$A0,12:00:00");
}

// Same address and temperature as the wrapped test (00 04 D2 is 1234, 00 2B is 21.5); the result
// does not hinge on the trailing bytes.
TEST(Dispatch, RtlTemperatureLineIsDecodedWhateverItsCrc) {
    test::Rig rig;
    rig.feed("Rtl 820004D293002B0000\r\n");
    EXPECT_EQ(rig.message(), "Temperature - Address:  1234  Temp 1 =  21.5  F/W V 3 - 12:00:00");
}

// Two frames of transmitter 1234 that differ only in the temperature byte, 0x2B (21.5) and 0x2C
// (22), so a dropped repeat shows in the temperature cell.
struct RepeatTest : ::testing::Test {
    test::Rig rig;
    const std::string first = frame({0x82, 0x00, 0x04, 0xD2, 0x03, 0x00, 0x2B, 0x00, 0x70});
    const std::string second = frame({0x82, 0x00, 0x04, 0xD2, 0x03, 0x00, 0x2C, 0x00, 0x70});
};

// The second frame, 3 s after the first, is dropped, though its bytes still reach the monitor. Fed
// again 4 s after the first, it is kept, so the dropped frame did not reset the time it is
// compared against.
TEST_F(RepeatTest, SameTransmitterWithinFourSecondsIsDroppedAfterItsEcho) {
    rig.at(12, 30, 10);
    rig.feed(first);
    rig.at(12, 30, 13);
    rig.feed(second);
    EXPECT_EQ(rig.messages.size(), 1u);
    EXPECT_EQ(rig.cell(Field::txttemp1, 0),
              "21.5 \xB0"
              "C");
    EXPECT_NE(rig.rx.screen().text(Field::txtReceiverMonitor).find("2C"), std::string::npos) << "echo shown";
    rig.at(12, 30, 14);
    rig.feed(second);
    EXPECT_EQ(rig.messages.size(), 2u);
    EXPECT_EQ(rig.cell(Field::txttemp1, 0),
              "22 \xB0"
              "C");
}

// 12:30:58 and 12:31:01 are only 3 s apart, yet the second frame is kept.
TEST_F(RepeatTest, AMinuteBoundaryIsNotARepeat) {
    rig.at(12, 30, 58);
    rig.feed(first);
    rig.at(12, 31, 1);
    rig.feed(second);
    EXPECT_EQ(rig.messages.size(), 2u);
}

// Flipping the low bit of the last byte spoils the CRC; the repeat then adds neither an error nor
// a message.
TEST_F(RepeatTest, ARepeatWithABadCrcIsNotCounted) {
    rig.feed(first);
    std::string bad = second;
    bad.back() ^= 1;
    rig.feed(bad);
    EXPECT_EQ(rig.rx.state().errorCount, 0u);
    EXPECT_EQ(rig.messages.size(), 1u);
}

// Pulse-grid row 3 gets address 1234 and an hour-old time, so the repeat check finds that old time
// first and lets the second frame through.
TEST_F(RepeatTest, PulseGridRowIsSearchedFirst) {
    rig.rx.type({Field::txttx, 3}, "1234");
    rig.screen().setText(Field::txtlog, 3, "11:00:00");  // an old time in the pulse grid
    rig.feed(first);
    rig.feed(second);  // the temperature row's time is never looked at
    EXPECT_EQ(rig.messages.size(), 2u);
}

// Address bytes 00 04 D3 give 1235, a transmitter not seen before, so the frame is kept.
TEST_F(RepeatTest, AnUnknownAddressIsNeverSuppressed) {
    rig.feed(first);
    rig.feed(frame({0x82, 0x00, 0x04, 0xD3, 0x03, 0x00, 0x2B, 0x00, 0x70}));
    EXPECT_EQ(rig.messages.size(), 2u);
}

}  // namespace
}  // namespace ravo
