// Simulated packets, drawn by each family's file for the simulator (sim/Simulator):
// the state a simulated transmitter keeps, the random draws it asks for, and the
// bytes of a packet body it fills.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace ravo {

// What a simulated transmitter keeps between its packets.
struct SampleState {
    std::uint32_t address = 0;
    int firmware = 0;
    double reading = 0;       // temperature, count, level ... as the family needs
    int variant = 0;          // F1 family: the device type, 0 ADC, 1 PT100, 2 direct read, 3 logger-plus
    bool identified = false;  // F1 family: the ID packet has been sent
};

// The simulator's random numbers, drawn in the order asked: the same seed gives
// the same traffic only while every family draws in the same order.
class SampleDraw {
public:
    virtual int below(int n) = 0;  // 0 to n - 1

protected:
    ~SampleDraw() = default;
};

// The status byte and the four data bytes (bytes 6-9) of a packet body.
struct SampleBody {
    int status = 0;
    std::array<std::uint8_t, 4> data{};
};

// Fills `body` with the next packet of `t`. The status comes in as the
// low-battery bit (7) and the firmware; the data as zeros.
using SampleFn = void (*)(SampleState& t, SampleDraw& draw, SampleBody& body);

// How the simulator sends a family.
struct FamilySample {
    SampleFn next = nullptr;  // null: the simulator sends none
    int transmitters = 1;     // how many a simulated site holds
    // Sets up the k-th of them (k below `transmitters`), or null for nothing to set.
    void (*place)(SampleState& t, int k) = nullptr;
};

inline std::uint8_t highByte(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
inline std::uint8_t lowByte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// The reading wanders by up to ten steps either way.
inline void drift(SampleState& t, SampleDraw& draw, double step) { t.reading += (draw.below(21) - 10) * step; }

// A temperature in tenths as sign and 15-bit magnitude.
inline std::array<std::uint8_t, 2> signMagnitude(double celsius) {
    const int tenths = static_cast<int>(std::lround(std::fabs(celsius) * 10)) & 0x7FFF;
    return {static_cast<std::uint8_t>((celsius < 0 ? 0x80 : 0) | (tenths >> 8)), lowByte(tenths)};
}

// A 24-bit count in the first three data bytes, most significant first.
inline std::array<std::uint8_t, 4> count24(int count) {
    return {static_cast<std::uint8_t>(count >> 16), highByte(count), lowByte(count), 0};
}

// Four bytes, most significant first.
inline std::array<std::uint8_t, 4> bigEndian32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

}  // namespace ravo
