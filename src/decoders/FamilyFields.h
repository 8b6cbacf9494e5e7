// The fields of every family, as each decoder's file declares them in its row of
// the family table: the family key of readings and the table of the fields its
// readings may carry. The common fields (battery_low, firmware, s_level) are no
// family's own (readings/FieldDecl.h).
#pragma once

#include <span>
#include <string_view>

#include "readings/FieldDecl.h"

namespace ravo {

// Every family key a reading may carry, in the order of the family table.
std::span<const FamilyFields> familyFields();

// The fields of the family keyed `family`, or null for a key no decoder gives.
const FamilyFields* findFamilyFields(std::string_view family);

}  // namespace ravo
