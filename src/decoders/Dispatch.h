// The dispatch table: which decoder takes a checked frame, by type code and band.
#pragma once

#include <span>

#include "decoders/Family.h"

namespace ravo {

// The family table (Families.cpp), in the order tried.
extern const std::span<const FamilyRow> kDispatchTable;

// The first row whose type code is `typeCode` and whose band condition holds, or
// null. The CRC condition is the caller's.
const FamilyRow* findDispatchRow(int typeCode, bool vhfBand);

}  // namespace ravo
