// A row of the family table: all that the program knows of one type code, declared
// once in the family's decoder file and gathered with the others in Families.cpp.
// Dispatch, the declared fields and the simulator all read that table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "decoders/Sample.h"
#include "readings/FieldDecl.h"

namespace ravo {

struct Frame;
class DecoderOutput;

using DecoderFn = void (*)(const Frame&, DecoderOutput&);

enum class Band { Either, UhfOnly, VhfOnly };

// Whether a family of `band` is decoded on a receiver of the VHF or UHF band.
constexpr bool bandHolds(Band band, bool vhfBand) { return vhfBand ? band != Band::UhfOnly : band != Band::VhfOnly; }

struct FamilyRow {
    std::uint8_t typeCode;
    Band band;
    DecoderFn decode;  // null while the family has no decoder: its frames are bad frames
    const char* family;
    std::string_view key;  // short lowercase name of the family in readings, e.g. "fixed_pulse"
    // Every family key its readings may carry (`key`, or the keys that replace it)
    // with the fields of each.
    std::span<const FamilyFields> fields;
    FamilySample sample = {};
    // Arrives only wrapped in STX or as an "Rtl" line, never as a binary frame or
    // a text line.
    bool wrappedOnly = false;
    // Byte 9 is payload in every packet: no S level in its top bits on VHF.
    bool payloadInByte9 = false;
};

}  // namespace ravo
