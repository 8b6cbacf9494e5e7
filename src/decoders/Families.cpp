// The family table: the row of every decoder file, in the order dispatch tries
// them. A new family is its decoder file, which defines its row, and its line
// here (the row's declaration and its place in the table).
#include "decoders/Dispatch.h"

namespace ravo {

extern const FamilyRow kTemperatureFamily;       // Temperature.cpp
extern const FamilyRow kHumidityFamily;          // Humidity.cpp
extern const FamilyRow kFixedPulseFamily;        // PulseCounters.cpp
extern const FamilyRow kVoltageCurrentFamily;    // VoltageCurrent.cpp
extern const FamilyRow kThermocoupleFamily;      // Thermocouple.cpp
extern const FamilyRow kThermistorFamily;        // Thermocouple.cpp
extern const FamilyRow kLegionellaFamily;        // Legionella.cpp
extern const FamilyRow kLegionellaSignalFamily;  // Legionella.cpp
extern const FamilyRow kDriveByPulseFamily;      // PulseCounters.cpp
extern const FamilyRow kContactFamily;           // ContactAlarm.cpp
extern const FamilyRow kAlarmFamily;             // ContactAlarm.cpp
extern const FamilyRow kLevelFamily;             // LevelPressure.cpp
extern const FamilyRow kElectricityFamily;       // Electricity.cpp
extern const FamilyRow kLeakNoiseFamily;         // LeakNoise.cpp
extern const FamilyRow kF1Family;                // F1Family.cpp
extern const FamilyRow kPressureFlowFamily;      // LevelPressure.cpp

namespace {

// The rows are copied here before main, so that dispatch scans them side by side.
const FamilyRow kRows[] = {
    kTemperatureFamily,       // 0x82
    kHumidityFamily,          // 0x83
    kFixedPulseFamily,        // 0x84
    kVoltageCurrentFamily,    // 0x85
    kThermocoupleFamily,      // 0x86
    kThermistorFamily,        // 0x8A
    kLegionellaFamily,        // 0x7A
    kLegionellaSignalFamily,  // 0x7B
    kDriveByPulseFamily,      // 0x81
    kContactFamily,           // 0x87
    kAlarmFamily,             // 0x88
    kLevelFamily,             // 0x89
    kElectricityFamily,       // 0x8B
    kLeakNoiseFamily,         // 0x8F
    kF1Family,                // 0xF1
    kPressureFlowFamily,      // 0xF2
};

}  // namespace

constinit const std::span<const FamilyRow> kDispatchTable = kRows;

}  // namespace ravo
