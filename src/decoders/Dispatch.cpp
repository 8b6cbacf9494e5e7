/*
 * Returns the first table row, in table order, that has a decoder and matches type code and band.
 */
#include "decoders/Dispatch.h"

namespace ravo {

const FamilyRow* findDispatchRow(int typeCode, bool vhfBand) {
    for (const FamilyRow& row : kDispatchTable) {
        if (row.typeCode != typeCode || !row.decode) continue;
        if (!bandHolds(row.band, vhfBand)) continue;
        return &row;
    }
    return nullptr;
}

}  // namespace ravo
