// The --influx URL: both APIs, the write URL built from it, bad URLs with their
// reason, and where the password or token comes from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "influx/InfluxUrl.h"

namespace ravo {
namespace {

TEST(InfluxUrl, Table) {
    struct Row {
        const char* text;
        const char* writeUrl;  // nullptr: refused with `error`
        const char* user;
        const char* error;
    };
    const Row rows[] = {
        {"http://127.0.0.1:8086/write?db=ravo", "http://127.0.0.1:8086/write?db=ravo&precision=ms", "", nullptr},
        {"http://ann@localhost:9999/write?db=my%20db&rp=week&precision=ms",
         "http://localhost:9999/write?db=my%20db&rp=week&precision=ms", "ann", nullptr},
        {"https://[::1]/write?db=a+b", "https://[::1]:8086/write?db=a%20b&precision=ms", "", nullptr},
        {"http://127.0.0.1:80/influx/write?db=x", "http://127.0.0.1:80/influx/write?db=x&precision=ms", "", nullptr},
        {"http://localhost:8086/api/v2/write?org=acme&bucket=ravo/autogen",
         "http://localhost:8086/api/v2/write?org=acme&bucket=ravo%2Fautogen&precision=ms", "", nullptr},
        {"https://localhost/api/v2/write?bucket=b&org=o&",
         "https://localhost:8086/api/v2/write?org=o&bucket=b&precision=ms", "", nullptr},
        {"mqtt://localhost/write?db=x", nullptr, "",
         "--influx wants http[s]://HOST:PORT/write?db=DB (InfluxDB 1.x) or "
         "http[s]://HOST:PORT/api/v2/write?org=ORG&bucket=BUCKET (InfluxDB 2.x), not 'mqtt://localhost/write?db=x'"},
        {"http://:8086/write?db=x", nullptr, "", "--influx: no host in 'http://:8086/write?db=x'"},
        {"http://localhost:0/write?db=x", nullptr, "", "--influx: the port must be a number from 1 to 65535, not '0'"},
        {"http://localhost:/write?db=x", nullptr, "", "--influx: the port must be a number from 1 to 65535, not ''"},
        {"http://localhost:80a/write?db=x", nullptr, "",
         "--influx: the port must be a number from 1 to 65535, not '80a'"},
        {"http://[::1/write?db=x", nullptr, "", "--influx: unclosed '[' in 'http://[::1/write?db=x'"},
        {"http://localhost:8086?db=x", nullptr, "",
         "--influx: the path must end in /write (InfluxDB 1.x) or /api/v2/write (2.x), not '/'"},
        {"http://localhost:8086/query?db=x", nullptr, "",
         "--influx: the path must end in /write (InfluxDB 1.x) or /api/v2/write (2.x), not '/query'"},
        {"http://localhost:8086/write", nullptr, "", "--influx: no database: http[s]://HOST:PORT/write?db=DB"},
        {"http://localhost:8086/write?db=", nullptr, "",
         "--influx: 'db' is empty in 'http://localhost:8086/write?db='"},
        {"http://localhost:8086/write?db=a&db=b", nullptr, "", "--influx: 'db' is given twice"},
        {"http://localhost:8086/write?db=a%2", nullptr, "", "--influx: a bad %-escape in 'db=a%2'"},
        {"http://localhost:8086/write?db=a&precision=s", nullptr, "",
         "--influx: the times are written in milliseconds; leave out precision=s"},
        {"http://ann:secret@localhost:8086/write?db=x", nullptr, "",
         "--influx: no password in the URL; use --influx-token-file FILE or RAVO_INFLUX_TOKEN"},
        {"http://localhost:8086/write?db=x&p=secret", nullptr, "",
         "--influx: no password in the URL; use --influx-token-file FILE or RAVO_INFLUX_TOKEN"},
        {"http://localhost:8086/write?db=x&u=ann", nullptr, "",
         "--influx: put the user name before the host: http://USER@HOST:PORT/write?db=DB"},
        {"http://@localhost:8086/write?db=x", nullptr, "",
         "--influx: no user name before '@' in 'http://@localhost:8086/write?db=x'"},
        {"http://localhost:8086/write?db=x&bucket=y", nullptr, "",
         "--influx: unknown parameter 'bucket' for InfluxDB 1.x in 'http://localhost:8086/write?db=x&bucket=y'"},
        {"http://localhost:8086/write?db=x#top", nullptr, "",
         "--influx: no blanks or '#' in 'http://localhost:8086/write?db=x#top'"},
        {"http://localhost:8086/api/v2/write?org=o", nullptr, "",
         "--influx: no bucket: http[s]://HOST:PORT/api/v2/write?org=ORG&bucket=BUCKET"},
        {"http://localhost:8086/api/v2/write?bucket=b", nullptr, "",
         "--influx: no org: http[s]://HOST:PORT/api/v2/write?org=ORG&bucket=BUCKET"},
        {"http://ann@localhost:8086/api/v2/write?org=o&bucket=b", nullptr, "",
         "--influx: InfluxDB 2.x takes a token (--influx-token-file FILE or RAVO_INFLUX_TOKEN), not a user name"},
        {"http://localhost:8086/api/v2/write?org=o&bucket=b&db=x", nullptr, "",
         "--influx: unknown parameter 'db' for InfluxDB 2.x in "
         "'http://localhost:8086/api/v2/write?org=o&bucket=b&db=x'"},
    };
    for (const Row& row : rows) {
        std::string error;
        const auto url = parseInfluxUrl(row.text, error);
        if (row.writeUrl) {
            ASSERT_TRUE(url) << row.text << ": " << error;
            EXPECT_EQ(url->writeUrl(), row.writeUrl) << row.text;
            EXPECT_EQ(url->user, row.user) << row.text;
        } else {
            EXPECT_FALSE(url) << row.text;
            EXPECT_EQ(error, row.error) << row.text;
        }
    }
}

TEST(InfluxUrl, TokenFromFileBeforeEnvironment) {
    const std::string file = ::testing::TempDir() + "influx-token";
    const std::string empty = ::testing::TempDir() + "influx-token-empty";
    std::ofstream(file) << "s3cret \r\nsecond line\n";
    std::ofstream(empty) << "\nsecond line\n";
    std::string error;
    const InfluxUrl v1 = *parseInfluxUrl("http://localhost:1/write?db=x", error);
    const InfluxUrl v1User = *parseInfluxUrl("http://ann@localhost:1/write?db=x", error);
    const InfluxUrl v2 = *parseInfluxUrl("http://localhost:1/api/v2/write?org=o&bucket=b", error);
    setenv("RAVO_INFLUX_TOKEN", "from-env", 1);
    struct Row {
        const InfluxUrl* url;
        std::string file;
        const char* token;  // nullptr: refused with `error`
        std::string error;
    };
    const Row rows[] = {
        {&v1User, file, "s3cret", ""},
        {&v2, file, "s3cret", ""},
        {&v1User, "", "from-env", ""},
        {&v2, "", "from-env", ""},
        {&v1, "", "", ""},  // no user: the environment's password is not used
        {&v1, file, nullptr, "--influx-token-file holds the password of a user: http://USER@HOST:PORT/write?db=DB"},
        {&v2, file + ".missing", nullptr, "cannot read " + file + ".missing: No such file or directory"},
        {&v2, empty, nullptr, empty + ": the first line is empty"},
    };
    for (const Row& row : rows) {
        std::string token, why;
        const bool ok = readInfluxToken(*row.url, row.file, token, why);
        if (row.token) {
            EXPECT_TRUE(ok) << row.file << ": " << why;
            EXPECT_EQ(token, row.token) << row.file;
        } else {
            EXPECT_FALSE(ok) << row.file;
            EXPECT_EQ(why, row.error);
        }
    }
    unsetenv("RAVO_INFLUX_TOKEN");
}

}  // namespace
}  // namespace ravo
