#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "mqtt/MqttUrl.h"

namespace ravo {
namespace {

TEST(MqttUrl, Table) {
    struct Row {
        const char* text;
        const char* user;
        const char* host;
        int port;
        const char* prefix;
        const char* error;  // nullptr: accepted
    };
    const Row rows[] = {
        {"mqtt://localhost", "", "localhost", 1883, "ravo", nullptr},
        {"mqtt://ann@localhost:1884/site/north/", "ann", "localhost", 1884, "site/north", nullptr},
        {"mqtt://[::1]:8883/x", "", "::1", 8883, "x", nullptr},
        {"mqtts://localhost", "", "localhost", 8883, "ravo", nullptr},
        {"mqtts://ann@[::1]:9883/site", "ann", "::1", 9883, "site", nullptr},
        {"http://localhost", "", "", 0, "",
         "--mqtt wants mqtt[s]://[USER@]HOST[:PORT][/PREFIX], not 'http://localhost'"},
        {"mqtts:/localhost", "", "", 0, "",
         "--mqtt wants mqtt[s]://[USER@]HOST[:PORT][/PREFIX], not 'mqtts:/localhost'"},
        {"mqtt://", "", "", 0, "", "--mqtt: no host in 'mqtt://'"},
        {"mqtt://ann@:1883", "", "", 0, "", "--mqtt: no host in 'mqtt://ann@:1883'"},
        {"mqtt://@localhost", "", "", 0, "", "--mqtt: no user name before '@' in 'mqtt://@localhost'"},
        {"mqtt://ann:secret@localhost", "", "", 0, "",
         "--mqtt: no password in the URL; use --mqtt-password-file FILE or RAVO_MQTT_PASSWORD"},
        {"mqtt://localhost:65536", "", "", 0, "", "--mqtt: the port must be a number from 1 to 65535, not '65536'"},
        {"mqtt://localhost:18x3", "", "", 0, "", "--mqtt: the port must be a number from 1 to 65535, not '18x3'"},
        {"mqtt://localhost/a/#", "", "", 0, "", "--mqtt: the topic prefix 'a/#' may not hold '+', '#' or empty levels"},
    };
    for (const Row& row : rows) {
        std::string error;
        const auto url = parseMqttUrl(row.text, error);
        if (!row.error) {
            ASSERT_TRUE(url) << row.text << ": " << error;
            EXPECT_EQ(url->user, row.user) << row.text;
            EXPECT_EQ(url->host, row.host) << row.text;
            EXPECT_EQ(url->port, row.port) << row.text;
            EXPECT_EQ(url->prefix, row.prefix) << row.text;
            EXPECT_EQ(url->tls, std::string(row.text).rfind("mqtts://", 0) == 0) << row.text;
        } else {
            EXPECT_FALSE(url) << row.text;
            EXPECT_EQ(error, row.error) << row.text;
        }
    }
}

TEST(MqttUrl, PasswordFromFileBeforeEnvironment) {
    const std::string file = ::testing::TempDir() + "mqtt-password";
    std::ofstream(file) << "s3cret\r\nsecond line\n";
    setenv("RAVO_MQTT_PASSWORD", "from-env", 1);
    MqttUrl withUser;
    withUser.user = "ann";
    std::string password, error;
    ASSERT_TRUE(readMqttPassword(withUser, file, password, error));
    EXPECT_EQ(password, "s3cret");
    ASSERT_TRUE(readMqttPassword(withUser, "", password, error));
    EXPECT_EQ(password, "from-env");
    ASSERT_TRUE(readMqttPassword(MqttUrl{}, "", password, error));  // no user: the environment is not used
    EXPECT_EQ(password, "");
    EXPECT_FALSE(readMqttPassword(MqttUrl{}, file, password, error));
    EXPECT_EQ(error, "--mqtt-password-file needs a user name in the URL: mqtt://USER@HOST");
    EXPECT_FALSE(readMqttPassword(withUser, file + ".missing", password, error));
    EXPECT_EQ(error, "cannot read " + file + ".missing: No such file or directory");
    unsetenv("RAVO_MQTT_PASSWORD");
}

}  // namespace
}  // namespace ravo
