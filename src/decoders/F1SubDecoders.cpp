// The F1 packet decoders. Every one composes MessageLine and shows it; those with
// readings log one pulse-log row (S level always empty); then the row's cells are
// written: fore colours of txtlog, txtcount and txtzero, the time, txtcount,
// txtzero. txtslevel is never written by the family.
#include "decoders/F1SubDecoders.h"

#include <array>
#include <string>

#include "decoders/DecoderCommon.h"
#include "decoders/DecoderOutput.h"
#include "decoders/ReadingFields.h"
#include "frames/Frame.h"

namespace ravo {
namespace {

// Big-endian 16-bit word from two payload bytes: high 0x03 and low 0xE8 give 1000. The result is
// at most 65535.
unsigned word(std::uint8_t high, std::uint8_t low) { return 256u * high + low; }

void show(const Frame& frame, DecoderOutput& out, std::string line) { out.showMessage(std::move(line), frame.address); }

// The log's Status column carries S. For a stored main packet decoded again that
// is the status the main packet came with, not the one of the ID or serial-number
// packet in hand.
void logRow(DecoderOutput& out, int status, const std::string& value1, const std::string& value2,
            const std::string& serial) {
    out.logPulse(status, std::string(), value1, value2, serial);
}

// Sets all three fore colours and all three texts on every call, so an empty string clears a cell,
// and a red count cell returns to black on the next packet that passes the default.
void writeRow(const Frame& frame, DecoderOutput& out, int row, std::string count, std::string zero,
              Colour countFore = colour::black) {
    ScreenModel& s = out.screen();
    s.setFore(Field::txtlog, row, colour::black);
    s.setFore(Field::txtcount, row, countFore);
    s.setFore(Field::txtzero, row, colour::black);
    s.setText(Field::txtlog, row, frame.timeText());
    s.setText(Field::txtcount, row, std::move(count));
    s.setText(Field::txtzero, row, std::move(zero));
}

// Read when called, so the value a serial-number packet has just stored is already used when the
// kept main packet is decoded again.
std::uint32_t rowSerial(DecoderOutput& out, int row) { return out.f1Row(row).serialNumber; }

// Serial number for the log: empty while it is not known.
std::string loggedSerial(std::uint32_t serial) { return serial > 0 ? spacedNumber(serial) : std::string(); }

// "S/N:  12345", or "S/N: -" while it is not known.
std::string serialCell(std::uint32_t serial) { return serial > 0 ? "S/N: " + spacedNumber(serial) : "S/N: -"; }

// "1000 (12.2 V)"
std::string channelText(const DecoderOutput& out, unsigned raw) {
    // raw 1000 gives 122 tenths and so "1000 (12.2 V)". The cast loses nothing because raw comes
    // from word() and is never above 65535.
    const std::int32_t tenths = adcTenthsOfVolts(static_cast<std::uint16_t>(raw));
    return out.number(raw) + " (" + out.number(tenths / 10.0) + " V)";
}

// The reading of the packet in hand under the sub-family's key, or null.
Reading* f1Reading(DecoderOutput& out, const char* family) {
    // Every caller skips all reading work on null. Otherwise the key set here replaces any the
    // dispatcher set from the packet kind.
    Reading* r = out.reading();
    if (r) r->family = family;
    return r;
}

// Used for packets without values: the message gets the time but no firmware text, the time cell
// is updated, both value cells are emptied, and nothing is logged.
void showWithoutReadings(const Frame& frame, DecoderOutput& out, int row, std::string line) {
    show(frame, out, std::move(line) + timeSuffix(frame));
    writeRow(frame, out, row, std::string(), std::string());
}

}  // namespace

std::int32_t adcTenthsOfVolts(std::uint16_t raw) {
    // raw x 0.0122 V = raw x 122 / 10000 V = raw x 122 / 1000 tenths.
    const std::int32_t thousandths = static_cast<std::int32_t>(raw) * 122;
    std::int32_t tenths = thousandths / 1000;
    const std::int32_t rest = thousandths % 1000;
    // raw 750 gives 91500: tenths 91, rest 500, and 91 is odd, so 92 (9.2 V). raw 250 gives 30500:
    // tenths 30 is even, so 3.0 V. raw 251 gives 30622: rest 622, so 31.
    if (rest > 500 || (rest == 500 && tenths % 2 != 0)) ++tenths;
    return tenths;
}

// Low battery is read from frame.status and firmware from status. The dispatcher always passes the
// packet's own status here, so the two agree.
void decodeAdcPacket(const Frame& frame, DecoderOutput& out, int row, int status, const F1Payload& p) {
    const unsigned raw1 = word(p[0], p[1]);
    const unsigned raw2 = word(p[2], p[3]);

    std::string line = labelAndAddress(frame, "ADC - Address: ");
    line += "  Chan1 = " + channelText(out, raw1);
    line += "  Chan2 = " + channelText(out, raw2);
    if (lowBattery(frame.status)) line += kLowBattery;
    show(frame, out, line + firmwareAndTime(frame, status));
    if (Reading* r = f1Reading(out, "f1_adc")) {
        r->batteryLow = lowBattery(frame.status);
        r->firmware = status & 0x0F;
        r->set(declaredField(kF1AdcFields, "raw_1"), std::int64_t{raw1});
        r->set(declaredField(kF1AdcFields, "voltage_1_V"), adcTenthsOfVolts(static_cast<std::uint16_t>(raw1)) / 10.0);
        r->set(declaredField(kF1AdcFields, "raw_2"), std::int64_t{raw2});
        r->set(declaredField(kF1AdcFields, "voltage_2_V"), adcTenthsOfVolts(static_cast<std::uint16_t>(raw2)) / 10.0);
    }
    // The log gets the raw counts, while the grid cells get the counts with their volts.
    logRow(out, status, spacedNumber(raw1), spacedNumber(raw2), std::string());
    writeRow(frame, out, row, channelText(out, raw1), channelText(out, raw2));
}

void decodePt100Packet(const Frame& frame, DecoderOutput& out, int row, int status, const F1Payload& p) {
    const unsigned w = word(p[0], p[1]);
    // Two's complement: 0xFFF6 (65526) gives -1.0 degrees, and 235 gives 23.5.
    const double t = (w >= 32768 ? static_cast<double>(w) - 65536 : static_cast<double>(w)) / 10;
    // The auxiliary word is hex text in log and grid, but the reading stores it as a plain
    // integer.
    const std::string aux = hexDigits(word(p[2], p[3])) + "h";
    const std::string temperature = spacedNumber(t) + kDegreesC;

    // Unlike the ADC line, no low-battery text is added here.
    show(frame, out,
         labelAndAddress(frame, "PT100 - Address: ") + "  Temp = " + temperature + firmwareAndTime(frame, status));
    if (Reading* r = f1Reading(out, "f1_pt100")) {
        r->firmware = status & 0x0F;
        r->set(declaredField(kF1Pt100Fields, "temperature_C"), t);
        r->set(declaredField(kF1Pt100Fields, "auxiliary"), std::int64_t{word(p[2], p[3])});
    }
    logRow(out, status, spacedNumber(t), aux, std::string());
    writeRow(frame, out, row, temperature, aux);
}

void decodeDirectReadPacket(const Frame& frame, DecoderOutput& out, int row, int status, const F1Payload& p) {
    // P0 is most significant: bytes 00 01 86 A0 give 100000.
    const std::uint32_t reading = (static_cast<std::uint32_t>(word(p[0], p[1])) << 16) | word(p[2], p[3]);
    const std::uint32_t serial = rowSerial(out, row);

    show(frame, out,
         labelAndAddress(frame, "Direct Read - Address: ") + "  Meter Reading = " + spacedNumber(reading) +
             firmwareAndTime(frame, status));
    if (Reading* r = f1Reading(out, "f1_meter")) {
        r->firmware = status & 0x0F;
        r->set(declaredField(kF1MeterFields, "meter_reading"), std::int64_t{reading});
    }
    // The serial column stays empty until the row has a serial number, while the grid shows "S/N:
    // -".
    logRow(out, status, spacedNumber(reading), std::string(), loggedSerial(serial));
    writeRow(frame, out, row, "Meter: " + spacedNumber(reading), serialCell(serial));
}

void decodeLoggerPlusPacket(const Frame& frame, DecoderOutput& out, int row, int status, const F1Payload& p) {
    const int level = p[0];
    const int spread = p[1];
    // Taken from the status argument, so a kept packet decoded again after an ID or serial-number
    // packet uses the status it arrived with.
    const bool leak = (status & 0x20) != 0;
    const std::uint32_t serial = rowSerial(out, row);

    std::string line = labelAndAddress(frame, "Nivaro+ - Address: ");
    line += "  Leak: ";
    line += leak ? "YES" : "NO";
    line += "  Level = " + spacedNumber(level) + "  Spread = " + spacedNumber(spread);
    show(frame, out, line + firmwareAndTime(frame, status));
    if (Reading* r = f1Reading(out, "f1_leak_noise")) {
        r->firmware = status & 0x0F;
        r->set(declaredField(kF1LoggerPlusFields, "leak"), leak);
        r->set(declaredField(kF1LoggerPlusFields, "noise_level"), std::int64_t{level});
        r->set(declaredField(kF1LoggerPlusFields, "noise_spread"), std::int64_t{spread});
    }
    logRow(out, status, spacedNumber(level), spacedNumber(spread), loggedSerial(serial));
    // Only this decoder colours the count cell: red while the leak bit is set.
    writeRow(frame, out, row, "Lev: " + spacedNumber(level) + " Spr: " + spacedNumber(spread), serialCell(serial),
             leak ? colour::red : colour::black);
}

// Only firmware goes into the reading. The "f1_unknown" key replaces any key the dispatcher set.
void showUnknownMainPacket(const Frame& frame, DecoderOutput& out, int row, int status) {
    if (Reading* r = f1Reading(out, "f1_unknown")) r->firmware = status & 0x0F;
    showWithoutReadings(
        frame, out, row,
        labelAndAddress(frame, "Unknown F1 Main Packet - Address: ") + "  F/W V" + spacedNumber(status & 0x0F));
}

// Does not touch the reading, so it keeps the "f1_id" key the dispatcher set for the packet kind.
void showIdPacket(const Frame& frame, DecoderOutput& out, int row) {
    showWithoutReadings(frame, out, row, labelAndAddress(frame, "F1 ID Packet - Address: "));
}

// Also leaves the reading alone. It is reached only on a typed row, where the dispatcher has
// already set "f1_serial".
void showSerialPacket(const Frame& frame, DecoderOutput& out, int row) {
    showWithoutReadings(frame, out, row, labelAndAddress(frame, "F1 Serial No. Packet - Address: "));
}

}  // namespace ravo
