/*
 * Gathers the field lists of every family-table row into one list, built once, and looks a family
 * key up in it.
 */
#include "decoders/FamilyFields.h"

#include <vector>

#include "decoders/Dispatch.h"

namespace ravo {

std::span<const FamilyFields> familyFields() {
    // Filled on the first call, keeping table order; later calls return the same list.
    static const std::vector<FamilyFields> all = [] {
        std::vector<FamilyFields> v;
        for (const FamilyRow& row : kDispatchTable) v.insert(v.end(), row.fields.begin(), row.fields.end());
        return v;
    }();
    return all;
}

const FamilyFields* findFamilyFields(std::string_view family) {
    // A linear scan, so where two rows share a key, the earlier row's fields win.
    for (const FamilyFields& f : familyFields())
        if (f.family == family) return &f;
    return nullptr;
}

}  // namespace ravo
