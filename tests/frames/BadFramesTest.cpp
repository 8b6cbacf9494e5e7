/*
 * Feeds frames with a wrong CRC through a test rig and checks what the receiver does with each. It
 * raises the on-screen count, shows a line of the frame's bytes, the computed CRC and the time,
 * and appends that line to a day-named error file. The tests also cover resetting the count by
 * double click, counting past the signed 32-bit limit, and no file when the temperature prefix is
 * empty. They check that a missing folder loses only one line and that a full disk holds lines
 * back in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace ravo {
namespace {

using test::bytes;

// Same bytes as the correct frame in the other tests except the last, 0x45 where the correct CRC
// ends 0x44.
const std::string kBadCrc = bytes({0x82, 0x00, 0x12, 0x34, 0x0C, 0x00, 0x00, 0x00, 0x5A, 0xE6, 0x45});

TEST(BadFrames, CountedShownAndFiledByDay) {
    test::Rig rig;
    rig.at(12, 34, 56);
    rig.feed(kBadCrc);
    EXPECT_EQ(rig.rx.screen().text(Field::txt_errorcount), "1");
    // Each received byte is shown as $ and hex without a leading zero, then the computed CRC as
    // $E6$44, then the time.
    const std::string line = "$82,$0,$12,$34,$C,$0,$0,$0,$5A,$E6,$45,$E6$44,12:34:56";
    EXPECT_EQ(rig.message(), line);
    EXPECT_EQ(rig.file("errorfile07122026.csv"), line + "\r\n");
    rig.at(12, 35, 56);
    rig.feed(kBadCrc);
    EXPECT_EQ(rig.rx.screen().text(Field::txt_errorcount), "2");
    // The second line differs from the first only in its last eight characters, the time.
    EXPECT_EQ(rig.file("errorfile07122026.csv"), line + "\r\n" + line.substr(0, line.size() - 8) + "12:35:56\r\n");
}

TEST(BadFrames, WrappedPayloadGivesFourteenFields) {
    test::Rig rig;
    std::string payload = test::frame({0x82, 0, 0, 4, 0xD2, 3, 0, 0x2B, 0, 0x70});
    // Flipping one bit of the last CRC byte makes the wrapped frame bad: 12 byte fields, the CRC
    // field and the time make 14 fields, so 13 commas.
    payload.back() ^= 0x01;
    rig.feed(test::stxWrapped(payload));
    int commas = 0;
    for (char c : rig.message()) commas += c == ',';
    EXPECT_EQ(commas, 13);
}

TEST(BadFrames, NoFileWithAnEmptyTemperaturePrefix) {
    test::Rig rig;
    // With an empty prefix the item is still counted and shown, but the file system is never
    // touched.
    rig.rx.type({Field::txttempfilename}, "");
    rig.feed(kBadCrc);
    EXPECT_EQ(rig.rx.state().errorCount, 1u);
    EXPECT_FALSE(rig.message().empty());
    EXPECT_TRUE(rig.fs.files.empty());
    EXPECT_EQ(rig.fs.appends, 0);
}

TEST(BadFrames, DoubleClickResetsTheCount) {
    test::Rig rig;
    for (int s = 0; s < 3; ++s) {
        rig.at(12, 0, s * 10);
        rig.feed(kBadCrc);
    }
    EXPECT_EQ(rig.rx.screen().text(Field::txt_errorcount), "3");
    const std::string shown = rig.message();
    // The double click is handled, and only the count goes back to zero; the shown line stays.
    EXPECT_TRUE(rig.rx.doubleClick("txt_errorcount"));
    EXPECT_EQ(rig.rx.screen().text(Field::txt_errorcount), "0");
    EXPECT_EQ(rig.message(), shown);
    rig.at(12, 1, 0);
    rig.feed(kBadCrc);
    EXPECT_EQ(rig.rx.screen().text(Field::txt_errorcount), "1");
}

TEST(BadFrames, CountGoesPastTheSigned32BitLimit) {
    test::Rig rig;
    // The count is unsigned, so 2147483647 + 1 shows as 2147483648 rather than turning negative.
    rig.state().errorCount = 2147483647u;
    rig.feed(kBadCrc);
    EXPECT_EQ(rig.rx.screen().text(Field::txt_errorcount), "2147483648");
}

TEST(BadFrames, AnUnwritableErrorFileLosesOnlyThatLine) {
    test::Rig rig;
    // With the folder gone the first line is dropped, not held; after the folder returns only the
    // second line lands.
    rig.fs.folders.clear();  // the folder is gone
    rig.feed(kBadCrc);
    rig.fs.folders.insert("/logs/");
    rig.at(12, 0, 30);
    rig.feed(kBadCrc);
    EXPECT_EQ(rig.rx.state().errorCount, 2u);
    EXPECT_EQ(rig.file("errorfile07122026.csv"), "$82,$0,$12,$34,$C,$0,$0,$0,$5A,$E6,$45,$E6$44,12:00:30\r\n");
    EXPECT_TRUE(rig.rx.pendingErrors().empty()) << "no modal message for the error file";
}

// A full disk holds the error lines back, in order, without a box; the lack of
// room is told once, and the lines go in once there is room, by the once-a-second
// retry or ahead of the next bad item's line.
TEST(BadFrames, AFullDiskHoldsTheErrorLinesBackUntilThereIsRoom) {
    // Runs twice, flushing the held lines once by the retry call and once by feeding another bad
    // item.
    for (const bool byNextItem : {false, true}) {
        SCOPED_TRACE(byNextItem ? "next bad item" : "retry");
        test::Rig rig;
        std::vector<std::string> told;
        rig.rx.observeLogsWithoutRoom(
            [&](const std::string& path, const std::string& why) { told.push_back(path + ": " + why); });
        // No room at all: both lines wait in the backlog, the observer hears of it once, and no
        // modal message is queued.
        rig.fs.room = 0;
        for (int s : {0, 30}) {
            rig.at(12, 0, s);
            rig.feed(kBadCrc);
        }
        EXPECT_EQ(rig.file("errorfile07122026.csv"), "<missing>");
        EXPECT_EQ(rig.rx.logBacklog().waiting(), 2u);
        EXPECT_EQ(told, std::vector<std::string>{"/logs/errorfile07122026.csv: No space left on device"});
        EXPECT_TRUE(rig.rx.pendingErrors().empty()) << "no modal message for the error file";
        // Clearing the limit gives the disk room again.
        rig.fs.room.reset();
        std::string want;
        for (const char* t : {"12:00:00", "12:00:30"})
            want += std::string("$82,$0,$12,$34,$C,$0,$0,$0,$5A,$E6,$45,$E6$44,") + t + "\r\n";
        if (byNextItem) {
            rig.at(12, 1, 0);
            rig.feed(kBadCrc);
            // The held lines go in ahead of the new one, so the file ends with all three in order.
            want += "$82,$0,$12,$34,$C,$0,$0,$0,$5A,$E6,$45,$E6$44,12:01:00\r\n";
        } else {
            rig.rx.retryLogs();
        }
        EXPECT_EQ(rig.file("errorfile07122026.csv"), want);
        EXPECT_EQ(rig.rx.logBacklog().waiting(), 0u);
        // Writing after the room comes back tells the observer nothing further.
        EXPECT_EQ(told.size(), 1u);
    }
}

}  // namespace
}  // namespace ravo
