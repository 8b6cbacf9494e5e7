/*
 * Checks extractItem, which looks at the front of the receive buffer and either cuts one item into
 * the frame bytes (Cut), drops junk (Discard) or waits for more input (Wait). The cases cover
 * 11-byte binary frames with a trailing FF pair, hex text lines ended by CR, "Rtl" lines, and
 * STX-wrapped payloads whose header shift depends on the band. They also cover the text-mode
 * discard rules, the 500-character monitor, hexPair's parsing, and buffers too long for 16-bit
 * positions.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frames/FrameExtraction.h"

namespace ravo {
namespace {

using test::bytes;
using test::frame;

// The frame of the echo example: 82 00 12 34 0C 00 00 00 5A E6 44 (CRC correct).
const std::string kFrame = bytes({0x82, 0x00, 0x12, 0x34, 0x0C, 0x00, 0x00, 0x00, 0x5A, 0xE6, 0x44});

// Fixture: st aliases the rig's receiver state, so a test can set flags such as text mode before
// each single-step call.
struct ExtractionTest : ::testing::Test {
    test::Rig rig;
    ReceiverState& st = rig.state();
    std::string buffer() const { return std::string(st.receiveBuffer.view()); }
    Extraction step() { return extractItem(rig.state(), rig.screen()); }
    void put(const std::string& s) { rig.rx.receive(s); }
    const std::string& monitor() const { return rig.rx.screen().text(Field::txtReceiverMonitor); }
};

// A binary frame needs 11 bytes; with 10 the step waits and also switches text mode off.
TEST_F(ExtractionTest, BinaryFrameWaitsForItsEleventhByte) {
    put(kFrame.substr(0, 10));
    st.textLineMode = true;
    EXPECT_EQ(step(), Extraction::Wait);
    EXPECT_EQ(buffer().size(), 10u);
    EXPECT_FALSE(st.textLineMode);
    put(kFrame.substr(10));
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_TRUE(buffer().empty());
    EXPECT_EQ(st.frameLength, 11);
    EXPECT_EQ(st.byte(1), 0x82);
    EXPECT_EQ(st.byte(11), 0x44);
    // The monitor shows each cut byte as two hex digits and a space, then CR LF.
    EXPECT_EQ(monitor(), "82 00 12 34 0C 00 00 00 5A E6 44 \r\n");
}

TEST_F(ExtractionTest, FfPairAfterABinaryFrameGoesWithIt) {
    // The FF pair after the first frame is cut with it, leaving the second frame whole for the
    // next step.
    put(kFrame + bytes({0xFF, 0xFF}) + kFrame);
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_EQ(buffer(), kFrame);
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_TRUE(buffer().empty());
}

TEST_F(ExtractionTest, TextLineEndedByCrLfAndFfPair) {
    const std::string line =
        "8200123"
        "40C0000005AE644\r";
    // The 22 hex digits decode to the same 11 bytes as kFrame; the CR, LF and FF pair all go with
    // the line.
    put(line + "\n" + bytes({0xFF, 0xFF}));
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_TRUE(buffer().empty());
    EXPECT_EQ(st.frameLength, 11);
    EXPECT_EQ(st.byte(3), 0x12);
    EXPECT_EQ(st.byte(11), 0x44);
    EXPECT_TRUE(st.textLineMode);
    // The monitor shows the line up to its CR only, without the LF.
    EXPECT_EQ(monitor(), line);
}

TEST_F(ExtractionTest, SpacedTextLineWithCrAt35) {
    const std::string line = "82 00 12 34 0C 00 00 00 5A E6 44  \r";  // 33 + one more + CR = 35
    ASSERT_EQ(line.size(), 35u);
    put(line + "\n");
    EXPECT_EQ(step(), Extraction::Cut);
    // Unlike the unspaced line, this cut stops at the CR and leaves the LF in the buffer.
    EXPECT_EQ(buffer(), "\n");
    EXPECT_EQ(st.byte(4), 0x34);
    EXPECT_EQ(st.byte(10), 0xE6);
    // The LF left over goes with the text-mode discard rule.
    EXPECT_EQ(step(), Extraction::Wait) << "LF alone: no CR, no ETX";
}

TEST_F(ExtractionTest, SpacedTextLineWithCrAt36Waits) {
    // The CR as the 36th character is one too far for a spaced line, so nothing is cut.
    put("82 00 12 34 0C 00 00 00 5A E6 44   \r");
    EXPECT_EQ(step(), Extraction::Wait);
    EXPECT_EQ(buffer().size(), 36u);
}

TEST_F(ExtractionTest, TextLineWaitsForItsCr) {
    put("8200");
    EXPECT_EQ(step(), Extraction::Wait);
    EXPECT_EQ(buffer(), "8200");
}

TEST_F(ExtractionTest, TextCodesAreUpperCaseOnly) {
    put("8a00\r");
    EXPECT_EQ(step(), Extraction::Discard);  // not a text code, text mode off: one character goes
    EXPECT_EQ(buffer(), "a00\r");
}

TEST_F(ExtractionTest, RtlLine) {
    // Text in front of "Rtl" is dropped; 18 hex digits after it give nine bytes, and " rest" is
    // not read.
    put("xxRtl 8200123"
        "40C0000005A rest\r\n");
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_TRUE(st.rtlLine);
    EXPECT_TRUE(st.textLineMode);
    EXPECT_EQ(st.frameLength, 9);
    EXPECT_EQ(st.byte(1), 0x82);
    EXPECT_EQ(st.byte(9), 0x5A);
    EXPECT_EQ(buffer(), "\n");
    EXPECT_EQ(monitor(),
              "8200123"
              "40C0000005A\r\n");
}

TEST_F(ExtractionTest, RtlAtTheVeryEndAfterACr) {
    // The CR stands before the "Rtl"; the line's text is cut short by the buffer's end.
    put("x\rRtl");
    // The cut takes "x\r" and leaves "Rtl"; the line has no digits, so its nine bytes read as
    // zero.
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_EQ(buffer(), "Rtl");
    EXPECT_EQ(monitor(), "\r\n");
    EXPECT_EQ(st.frameLength, 9);
    EXPECT_EQ(st.byte(1), 0);
}

TEST_F(ExtractionTest, RtlLineStartingWith7CIsDroppedSilently) {
    // A line whose bytes start 7C goes whole, with nothing written to the monitor.
    put("Rtl 7C00123"
        "40C0000005A\r");
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_TRUE(buffer().empty());
    EXPECT_TRUE(monitor().empty());
}

TEST_F(ExtractionTest, RtlAnywhereTakesPrecedenceOverAFrameInFront) {
    put(kFrame +
        "Rtl 8200123"
        "40C0000005A");
    // With "Rtl" in the buffer the frame in front is not cut alone: all 11 + 22 characters wait
    // for the CR.
    EXPECT_EQ(step(), Extraction::Wait);
    EXPECT_EQ(buffer().size(), 11u + 22u);
    put("\r");
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_TRUE(st.rtlLine);
    EXPECT_TRUE(buffer().empty()) << "the binary frame in front goes with the line";
}

TEST_F(ExtractionTest, LeadingFfPairWaitsForACrAnywhere) {
    // A leading FF pair waits for a CR anywhere; then only the pair goes, leaving "A\r", and text
    // mode is set.
    put(bytes({0xFF, 0xFF, 0x41}));
    EXPECT_EQ(step(), Extraction::Wait);
    EXPECT_EQ(buffer().size(), 3u);
    put("\r");
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), "A\r");
    EXPECT_TRUE(st.textLineMode);
}

TEST_F(ExtractionTest, JunkGoesOneCharacterPerCallOutsideTextMode) {
    put("abc");
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), "bc");
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), "c");
}

TEST_F(ExtractionTest, JunkUpToAnFfPairGoesAtOnceOutsideTextMode) {
    // Outside text mode, junk through the FF pair goes in one call, not one character at a time.
    put("ab" + bytes({0xFF, 0xFF}) + "cd");
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), "cd");
}

TEST_F(ExtractionTest, TextModeDiscardsToTheCharacterAfterCrOrEtx) {
    // Text mode discards through the CR or ETX and one character after it: the LF after CR, the Z
    // after ETX.
    st.textLineMode = true;
    put("OK\r\nnext");
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), "next");
    // "next" holds no CR or ETX, so text mode waits for more.
    EXPECT_EQ(step(), Extraction::Wait);
    put(bytes({0x03}) + "Zrest");
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), "rest");
}

std::string payload12() {
    // Ten bytes plus the two CRC bytes make the 12-byte payload.
    return frame({0x82, 0x00, 0x00, 0x04, 0xD2, 0x10, 0x00, 0x2B, 0x00, 0x70});  // 12 bytes with CRC
}

TEST_F(ExtractionTest, StxPayloadOnVhfShiftsTheHeader) {
    // On the rig's default band the wrapped payload is cut as 12 bytes with header offset 1,
    // leaving the trailing ETX.
    put(test::stxWrapped(payload12()));
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_EQ(st.frameLength, 12);
    EXPECT_EQ(st.headerOffset, 1);
    EXPECT_EQ(buffer(), bytes({0x03}));
    EXPECT_FALSE(st.textLineMode);
    // The ETX left in front goes on its own.
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_TRUE(buffer().empty());
}

TEST_F(ExtractionTest, StxPayloadOnUhfHasNoShift) {
    rig.rx.selectBand(false);
    // On UHF, with marker 0x12, the same payload is cut with no header shift.
    put(test::stxWrapped(payload12(), 0x12));
    EXPECT_EQ(step(), Extraction::Cut);
    EXPECT_EQ(st.headerOffset, 0);
}

TEST_F(ExtractionTest, StxWithAWrongMarkerLosesOnlyItsFirstCharacter) {
    const std::string wrapped = test::stxWrapped(payload12(), 0x13);
    put(wrapped);
    // With marker 0x13 the wrapper is refused, and only its first character goes, so the rest can
    // be scanned again.
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), wrapped.substr(1));
}

TEST_F(ExtractionTest, StxWaitsForTwentyOneCharacters) {
    const std::string wrapped = test::stxWrapped(payload12());
    // Twenty characters are one short of the 21 a wrapped item needs.
    put(wrapped.substr(0, 20));
    EXPECT_EQ(step(), Extraction::Wait);
    put(wrapped.substr(20));
    EXPECT_EQ(step(), Extraction::Cut);
}

TEST_F(ExtractionTest, StxWithAnUnknownTypeLosesOneCharacter) {
    std::string wrapped = test::stxWrapped(payload12());
    // The type byte becomes an unknown code; the step removes only the leading Z and leaves the
    // wrapper for the next call.
    wrapped[6] = 0x55;
    put("Z" + wrapped);
    EXPECT_EQ(step(), Extraction::Discard);
    EXPECT_EQ(buffer(), wrapped);
}

TEST_F(ExtractionTest, MonitorKeepsItsLast500Characters) {
    ScreenModel& s = rig.screen();
    s.appendMonitor(std::string(490, 'a'));
    // 490 + 30 = 520 characters, so the oldest 20 'a' go and 470 remain.
    s.appendMonitor(std::string(30, 'b'));
    EXPECT_EQ(monitor().size(), 500u);
    EXPECT_EQ(monitor(), std::string(470, 'a') + std::string(30, 'b'));
    // A 500-character append alone fills the monitor and pushes out all earlier text.
    s.appendMonitor(std::string(499, 'c') + "d");
    EXPECT_EQ(monitor(), std::string(499, 'c') + "d");
}

TEST(HexPair, DigitsBlanksAndEnds) {
    // Reads up to two hex digits from a one-based position in either case; a leading blank is
    // skipped, a non-digit ends the number, an invalid first character or empty text gives 0, and
    // text ending after one digit gives that digit.
    EXPECT_EQ(hexPair("AB", 1), 0xAB);
    EXPECT_EQ(hexPair("ab", 1), 0xAB);
    EXPECT_EQ(hexPair(" 8", 1), 8);
    EXPECT_EQ(hexPair("8\r", 1), 8);
    EXPECT_EQ(hexPair("G1", 1), 0);
    EXPECT_EQ(hexPair("1", 1), 1);
    EXPECT_EQ(hexPair("", 1), 0);
    EXPECT_EQ(hexPair("12345", 5), 5);
}

TEST(ReceiveBufferPositions, LongBuffersKeepTheirPositions) {
    // Far beyond 16-bit positions: a frame after 70 000 characters of junk is still found whole.
    test::Rig rig;
    // Text mode lets one Discard drop all 70 000 junk characters with the CR and LF, leaving only
    // the 11-byte frame.
    rig.state().textLineMode = true;
    std::string junk(70000, 'x');
    rig.rx.receive(junk + "\r\n" + kFrame);
    EXPECT_EQ(extractItem(rig.state(), rig.screen()), Extraction::Discard);
    EXPECT_EQ(rig.state().receiveBuffer.size(), 11u);
    EXPECT_EQ(extractItem(rig.state(), rig.screen()), Extraction::Cut);
    EXPECT_EQ(rig.state().byte(11), 0x44);
}

}  // namespace
}  // namespace ravo
