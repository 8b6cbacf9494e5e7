// The session: outputs opened at start with a clear reason when one cannot be had,
// files reopened on SIGHUP without losing a line, silence told to the JSON lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "readings/ReadingFanOut.h"
#include "session/Session.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

// A temperature reading of transmitter 1234, 20 degrees.
const std::string kFrame = test::withCrc(test::bytes({0x82, 0x00, 0x04, 0xD2, 0x01, 0x00, 0x28, 0x00, 0x00}));

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts overlapping matches, because each search resumes one character after the last hit: "aa"
// occurs twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char name[] = "/tmp/ravo-session-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    // Removes the whole directory with every file a test wrote into it.
    void TearDown() override { fs::remove_all(dir); }

    // Only the program name is set; every output stays off until a test turns it on.
    SessionOptions quiet() const {
        SessionOptions o;
        o.program = "ravo-test";
        return o;
    }
    // The clock is set first, then one frame is received and drained between beginDecoding and
    // endDecoding, and afterTick runs last, as one pass of the session's loop.
    void decode(Session& s, const LocalTime& t) {
        clock.set(t);
        s.receiver().receive(kFrame);
        s.beginDecoding();
        drainReceiveBuffer(s.receiver(), t);
        s.endDecoding();
        s.afterTick();
    }

    fs::path dir;
    // Each test starts at 08:00:00; decode() and the tests move the clock forward from there.
    SettableClock clock{LocalTime{2026, 12, 10, 8, 0, 0, 0}};
};

// Each case breaks one output, expects start to fail, and expects its error text to contain the
// case's expected part.
TEST_F(SessionTest, StartTellsWhyAnOutputCannotBeHad) {
    const std::string missing = (dir / "no-such-folder" / "file").string();
    struct Case {
        const char* what;
        void (*set)(SessionOptions&, const std::string&);
        std::string expected;
    };
    const Case cases[] = {
        {"echo", [](SessionOptions& o, const std::string& p) { o.values.set("echo", p); }, "cannot write " + missing},
        {"json file", [](SessionOptions& o, const std::string& p) { o.values.set("json-file", p); },
         "cannot write " + missing},
        {"summary file",
         [](SessionOptions& o, const std::string& p) {
             // The summary file and the recording are set up only with the Listen front, so these
             // cases choose it.
             o.front = Front::Listen;
             o.values.set("summary-file", p);
         },
         missing},
        {"recording",
         [](SessionOptions& o, const std::string& p) {
             o.front = Front::Listen;
             o.recorder = true;
             o.values.set("record", p);
         },
         missing},
        {"box", [](SessionOptions& o, const std::string&) { o.values.add("set", "nope=1"); },
         "--set: no text box named 'nope'"},
        {"broker", [](SessionOptions& o, const std::string&) { o.values.set("mqtt", "http://127.0.0.1"); }, "mqtt"},
    };
    // SCOPED_TRACE names the failing case, and each case gets a fresh Session so no earlier case's
    // outputs are carried over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionOptions o = quiet();
        c.set(o, missing);
        Session s(clock, o);
        std::string error;
        EXPECT_FALSE(s.start(error));
        // A substring match, so the broker case only needs "mqtt" somewhere in the message.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST_F(SessionTest, ReopenedFilesLoseNoLine) {
    SessionOptions o = quiet();
    o.front = Front::Listen;
    o.values.set("echo", (dir / "echo.txt").string());
    o.values.set("json-file", (dir / "readings.jsonl").string());
    o.recorder = true;
    o.values.set("record", (dir / "capture.txt").string());
    Session s(clock, o);
    std::string error;
    ASSERT_TRUE(s.start(error)) << error;

    // The first reading is at 08:00:01 and goes to the files before they are moved.
    decode(s, LocalTime{2026, 12, 10, 8, 0, 1, 0});
    s.everySecond();
    // Renaming moves the files as a log rotation would; without a reopen, later lines would go
    // into the renamed files.
    for (const char* name : {"echo.txt", "readings.jsonl", "capture.txt"})
        fs::rename(dir / name, dir / (std::string(name) + ".1"));
    // After the reopen, lines go to new files at the original paths.
    s.reopenOutputs();
    // The second reading is at 08:00:05, so the capture timestamps show which side of the move
    // each line fell on.
    decode(s, LocalTime{2026, 12, 10, 8, 0, 5, 0});
    ASSERT_TRUE(s.stop(error)) << error;

    // Each file holds what came before the move, its new namesake what came after.
    EXPECT_EQ(count(slurp(dir / "readings.jsonl.1"), "\"address\":1234"), 1);
    EXPECT_EQ(count(slurp(dir / "readings.jsonl"), "\"address\":1234"), 1);
    // Both decodes feed the same frame, so the echo before and after the move should hold equal
    // counts.
    EXPECT_EQ(count(slurp(dir / "echo.txt.1"), "82"), count(slurp(dir / "echo.txt"), "82"));
    EXPECT_FALSE(slurp(dir / "echo.txt").empty());
    EXPECT_NE(slurp(dir / "capture.txt.1").find("@2026-12-10 08:00:01"), std::string::npos);
    EXPECT_NE(slurp(dir / "capture.txt").find("@2026-12-10 08:00:05"), std::string::npos);
}

TEST_F(SessionTest, SilenceGoesToTheJsonLines) {
    SessionOptions o = quiet();
    o.values.set("json-file", (dir / "readings.jsonl").string());
    // The reading comes at 08:00:01 and the clock then jumps to 08:05:00, 299 seconds later and
    // past the 60-second limit, so a single everySecond call must write exactly one silent event.
    o.values.set("silence-after", "60");
    Session s(clock, o);
    std::string error;
    ASSERT_TRUE(s.start(error)) << error;
    decode(s, LocalTime{2026, 12, 10, 8, 0, 1, 0});
    clock.set(LocalTime{2026, 12, 10, 8, 5, 0, 0});
    s.everySecond();
    ASSERT_TRUE(s.stop(error)) << error;
    const std::string lines = slurp(dir / "readings.jsonl");
    EXPECT_EQ(count(lines, "\"event\":\"silent\""), 1) << lines;
}

// Readings that arrive already decoded, as from another receiver: no receiver,
// no screen, only the readings and the link's events.
class DecodedReadings : public Source {
public:
    // Adds no options and succeeds at every step, so the session runs with this source alone.
    void addOptions(Front, std::vector<OptionSpec>&) const override {}
    bool readOptions(const SessionOptions&, const OptionValues&, std::string&) override { return true; }
    bool start(bool, std::string&) override { return true; }
    // Readings and connection events reach the session's outputs only through sinks the session
    // registers here.
    void addSink(ReadingSink* sink) override { sinks.add(sink); }
    void removeSink(ReadingSink* sink) override { sinks.remove(sink); }
    // Keeps raised texts so the test can check that none were sent.
    void raise(const std::string& text) override { raised.push_back(text); }
    void connectionEvent(const ConnectionEvent& e) override { sinks.connection(e); }
    bool stop(std::string&) override { return true; }

    ReadingFanOut sinks;
    std::vector<std::string> raised;
};

TEST_F(SessionTest, OutputsRunOverASourceOfDecodedReadings) {
    SessionOptions o = quiet();
    o.front = Front::Listen;
    o.values.set("json-file", (dir / "readings.jsonl").string());
    o.values.set("summary-file", (dir / "table.csv").string());
    o.values.set("silence-after", "60");
    auto source = std::make_unique<DecodedReadings>();
    // The reference is taken before the move, because the Session then owns the source; it stays
    // valid while s is alive.
    DecodedReadings& readings = *source;
    Session s(clock, o, std::move(source));
    std::string error;
    ASSERT_TRUE(s.start(error)) << error;
    // Even with an outside source, the session builds a registry that tracks silence.
    ASSERT_NE(s.registry(), nullptr);

    Reading r;
    r.time = LocalTime{2026, 12, 10, 8, 0, 1, 0};
    r.type = 0x82;
    r.family = "temperature";
    r.address = 4321;
    // Pushes the reading straight into the fan-out, bypassing any receiver.
    readings.sinks.reading(r);
    s.connectionEvent(ConnectionEvent::Kind::Lost, "broker");
    clock.set(LocalTime{2026, 12, 10, 8, 5, 0, 0});
    s.everySecond();
    ASSERT_TRUE(s.stop(error)) << error;

    // Every output saw the reading, the link's event and the silence the registry decided.
    const std::string lines = slurp(dir / "readings.jsonl");
    // One line for the reading and one for the silent event of the same address.
    EXPECT_EQ(count(lines, "\"address\":4321"), 2) << lines;  // the reading and its silence
    EXPECT_EQ(count(lines, "\"event\":\"connection_lost\""), 1) << lines;
    EXPECT_EQ(count(lines, "\"event\":\"silent\""), 1) << lines;
    EXPECT_NE(slurp(dir / "table.csv").find("4321"), std::string::npos);
    EXPECT_TRUE(readings.raised.empty());
}

}  // namespace
}  // namespace ravo
