/*
 * Builds a site of transmitters from the dispatch-table rows that decode, have a sample generator
 * and fit the band, then draws one receive event at a time from it. Every draw comes from one
 * mt19937, so a seed repeats the same site and the same event sequence. next() sometimes repeats
 * the previous bytes, sometimes sends a binary frame with one flipped bit, and otherwise encodes a
 * fresh packet in a form chosen by the Forms setting.
 */
#include "sim/Simulator.h"

#include "decoders/Dispatch.h"

namespace ravo::sim {
namespace {

bool simulated(const FamilyRow& row, bool vhf) { return row.decode && row.sample.next && bandHolds(row.band, vhf); }

}  // namespace

std::vector<int> typesOfBand(bool vhf) {
    std::vector<int> types;
    for (const FamilyRow& row : kDispatchTable)
        if (simulated(row, vhf)) types.push_back(row.typeCode);
    return types;
}

Simulator::Simulator(bool vhf, std::uint32_t seed, Forms forms) : vhf_(vhf), forms_(forms), rng_(seed) {
    // The first address is even, from 1000 to 2998. Each step adds an even 2 to 80, so addresses
    // rise, stay even and never repeat.
    std::uint32_t address = 1000 + static_cast<std::uint32_t>(below(1000)) * 2;
    for (const FamilyRow& row : kDispatchTable) {
        if (!simulated(row, vhf)) continue;
        // Rows only sent wrapped would have no binary form.
        if (row.wrappedOnly && forms == Forms::Binary) continue;
        for (int k = 0; k < row.sample.transmitters; ++k) {
            SimulatedTransmitter t;
            t.type = row.typeCode;
            t.family = &row;
            t.address = address;
            t.firmware = 3;
            if (row.sample.place) row.sample.place(t, k);
            // Gives 10.0 to 29.9 in steps of 0.1.
            t.reading = 10 + below(200) / 10.0;
            site_.push_back(t);
            address += 2 + static_cast<std::uint32_t>(below(40)) * 2;
        }
    }
}

PacketBody Simulator::packetOf(SimulatedTransmitter& t) {
    const int level = 3 + below(12);  // S level in the top bits of byte 9 on VHF
    // One packet in twenty carries the battery flag.
    const int battery = below(20) == 0 ? 0x80 : 0;
    SampleBody body{battery | t.firmware, {}};
    t.family->sample.next(t, *this, body);
    std::array<std::uint8_t, 4>& d = body.data;
    // Only the high nibble is replaced, and levels 3 to 14 fit in it.
    if (vhf_ && !t.family->payloadInByte9) d[3] = static_cast<std::uint8_t>((d[3] & 0x0F) | (level << 4));
    return makeBody(t.type, t.address, body.status, d);
}

std::string Simulator::encode(const SimulatedTransmitter& t, const PacketBody& body) {
    // Half of these go as an STX payload, half as an Rtl line.
    if (t.family->wrappedOnly) return below(2) ? stxPayload(body, vhf_) : rtlLine(body);
    if (forms_ == Forms::Binary) return binaryFrame(body);
    // Spaced text lines are left out: an 0xFF pair anywhere behind one changes how it is cut.
    const int form = below(20);
    if (form < 15) return binaryFrame(body);
    if (form < 17) return stxPayload(body, vhf_);
    if (form < 19) return hexLine(body);
    return rtlLine(body);
}

SimEvent Simulator::next() {
    // No repeat can follow a corrupted frame, since that clears last_.
    if (!last_.empty() && below(25) == 0) return {SimEvent::Kind::Repeat, last_};  // heard twice in a row
    SimulatedTransmitter& t = site_[static_cast<size_t>(below(static_cast<int>(site_.size())))];
    const PacketBody body = packetOf(t);
    if (below(30) == 0 && !t.family->wrappedOnly) {
        std::string bad = binaryFrame(body);
        // One bit of a byte from index 4 to 8 is flipped.
        bad[static_cast<size_t>(4 + below(5))] ^= static_cast<char>(1 << below(8));  // a bit flipped on air
        last_.clear();
        return {SimEvent::Kind::Corrupted, bad};
    }
    last_ = encode(t, body);
    return {SimEvent::Kind::Packet, last_};
}

}  // namespace ravo::sim
