// docs/JSON.md lists every declared field: in its family's row of the family
// table, and once in the table of units and labels, as declared.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "decoders/Dispatch.h"
#include "decoders/FamilyFields.h"

namespace ravo {
namespace {

// One row of the units-and-labels table: the three cells after the field name, kept exactly as the
// regex captured them, so the test compares them with the declarations verbatim.
struct DocRow {
    std::string unit, label, kind;
};

// Every family-row match writes both familyRows and familyTypes under the same key, so the two
// maps always hold the same family keys.
struct JsonDoc {
    std::map<std::string, std::set<std::string>> familyRows;                 // family key -> the fields its row names
    std::map<std::string, std::pair<std::string, std::string>> familyTypes;  // family key -> its type and band cells
    std::map<std::string, DocRow> fieldRows;                                 // field -> its row of units and labels
};

// Reads the doc line by line, remembering the last heading. If the file cannot be opened, this
// reports a failure and returns an empty doc, which the test's emptiness assertions then stop on.
JsonDoc readJsonDoc() {
    JsonDoc doc;
    std::ifstream in(std::string(RAVO_SOURCE_DIR) + "/docs/JSON.md");
    EXPECT_TRUE(in) << "cannot read docs/JSON.md";
    // Captures the family key, a type cell that must begin with 0x, the band cell, and the rest of
    // the line. For example, "| `temperature` | 0x82 | both | `a`, `b` |" gives the key
    // temperature, the cells 0x82 and both, and the fields a and b.
    const std::regex familyRow(R"(\| `([A-Za-z0-9_]+)` \| (0x[^|]*?) \| ([^|]*?) \|(.*)\|)");
    // The fourth cell must be lowercase letters, the same form kindText returns.
    const std::regex fieldRow(R"(\| `([A-Za-z0-9_]+)` \| ([^|]*) \| ([^|]*) \| ([a-z]+) \|)");
    const std::regex quoted("`([A-Za-z0-9_]+)`");
    std::string section;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        // The heading is taken before any row match, so a field row counts only while the latest
        // heading is exactly the units-and-labels one.
        if (line.starts_with("#")) section = line;
        // Family rows are recognised under any heading and are tried first, so a line that fits
        // both patterns counts only as a family row.
        if (std::regex_match(line, m, familyRow)) {
            // operator[] creates the entry even when the row quotes no field names. A repeated
            // family key merges its fields, and the later row's type and band replace the earlier
            // ones.
            std::set<std::string>& fields = doc.familyRows[m[1]];
            doc.familyTypes[m[1]] = {m[2], m[3]};
            const std::string cell = m[4];
            for (std::sregex_iterator it(cell.begin(), cell.end(), quoted), end; it != end; ++it)
                fields.insert((*it)[1]);
        } else if (section == "### Field units and labels" && std::regex_match(line, m, fieldRow)) {
            // try_emplace keeps the first row for a name, and a second row with the same name is
            // reported.
            EXPECT_TRUE(doc.fieldRows.try_emplace(m[1], DocRow{m[2], m[3], m[4]}).second) << m[1] << " twice";
        }
    }
    return doc;
}

// Gives the word the kind cell must hold; "?" can never match, because the regex only accepts
// lowercase letters there.
std::string kindText(FieldKind k) {
    switch (k) {
        case FieldKind::Number: return "number";
        case FieldKind::Counter: return "counter";
        case FieldKind::Flag: return "flag";
        case FieldKind::Text: return "text";
    }
    return "?";
}

TEST(FieldDocs, JsonDocListsEveryDeclaredField) {
    const JsonDoc doc = readJsonDoc();
    ASSERT_FALSE(doc.familyRows.empty());
    ASSERT_FALSE(doc.fieldRows.empty());
    std::set<std::string> documented;  // every field some family row names
    for (const auto& [family, fields] : doc.familyRows) documented.insert(fields.begin(), fields.end());

    // An ASSERT inside the lambda returns only from the lambda, so a field without a row does not
    // stop the checks of the others.
    auto checkRow = [&](const FieldDecl& d) {
        const auto row = doc.fieldRows.find(std::string(d.name));
        ASSERT_NE(row, doc.fieldRows.end()) << d.name << " has no row of units and labels";
        EXPECT_EQ(row->second.unit, d.unit) << d.name;
        EXPECT_EQ(row->second.label, d.label) << d.name;
        EXPECT_EQ(row->second.kind, kindText(d.kind)) << d.name;
    };
    // The three common fields need rows of units and labels but are declared by no family.
    for (const FieldDecl* common : {&kBatteryLowField, &kFirmwareField, &kSLevelField}) checkRow(*common);
    std::set<std::string> declared;
    for (const FamilyFields& f : familyFields()) {
        SCOPED_TRACE(std::string(f.family));
        const auto row = doc.familyRows.find(std::string(f.family));
        ASSERT_NE(row, doc.familyRows.end()) << "the family table has no row";
        for (const FieldDecl& d : f.own) {
            EXPECT_TRUE(row->second.count(std::string(d.name))) << d.name << " missing from the family's row";
        }
        // A shared field may be listed in any family's row, not only in the row of this family.
        for (const FieldDecl& d : f.shared) {
            EXPECT_TRUE(documented.count(std::string(d.name))) << d.name << " is in no family's row";
        }
        for (std::span<const FieldDecl> t : {f.own, f.shared})
            for (const FieldDecl& d : t) {
                checkRow(d);
                declared.insert(std::string(d.name));
            }
        // The row names no field the family does not declare.
        for (const std::string& name : row->second) EXPECT_NE(f.find(name), nullptr) << name << " is not declared";
    }
    for (const auto& [family, fields] : doc.familyRows) {
        EXPECT_NE(findFamilyFields(family), nullptr) << "the doc lists family " << family;
    }
    // Each family key stands with the type code and band of its row of the family table.
    for (const FamilyRow& row : kDispatchTable) {
        // Formats the code as 0x and two uppercase hex digits, for example 0x82. starts_with lets
        // the doc cell carry more text after the code.
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", row.typeCode);
        const char* band = row.band == Band::Either ? "both" : row.band == Band::UhfOnly ? "UHF" : "VHF";
        for (const FamilyFields& f : row.fields) {
            const auto cells = doc.familyTypes.find(std::string(f.family));
            if (cells == doc.familyTypes.end()) continue;  // reported above
            EXPECT_TRUE(cells->second.first.starts_with(code)) << f.family << " is type " << code;
            EXPECT_EQ(cells->second.second, band) << f.family;
        }
    }
    // Every documented field must be one of the three common ones or declared by some family.
    for (const auto& [name, row] : doc.fieldRows) {
        const bool common = name == kBatteryLowField.name || name == kFirmwareField.name || name == kSLevelField.name;
        EXPECT_TRUE(common || declared.count(name)) << "the doc lists " << name << ", which no family declares";
    }
}

}  // namespace
}  // namespace ravo
