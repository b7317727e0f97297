// Locations: a location is a text naming a drive directory ("c:\conv\in"), an HTTP destination
// ("http://server/dir/" or a specific "http://server/dir/x.vx"), or something unusable. Here are
// the six location slots of the settings record, the location types, the scheme and separator
// of a location, the joining of a file name to a slot, and the two rules that pick the slot a
// document is printed from and the slot the Maker writes into.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nb::config {

struct SettingsRecord;

// Location slots: indexes into SettingsRecord::Locations and SettingsRecord::LocTypes.
inline constexpr int SLOT_INPUT = 0;   // InputDir: where documents to convert are found
inline constexpr int SLOT_OUTPUT = 1;  // OutputDir: where produced documents are delivered
inline constexpr int SLOT_WORK = 2;    // WorkDir: optional; documents are printed from here
inline constexpr int SLOT_PASS = 3;    // PassDir: Converted Originals
inline constexpr int SLOT_FAIL = 4;    // FailDir: Failed Originals
inline constexpr int SLOT_MAKER = 5;   // ViewerDir of nbmaker.ini: the Maker's program directory
inline constexpr int kSlotCount = 6;

// Location types (16-bit values in LocTypes). Slot 5 always has type 0.
inline constexpr int16_t kLocTypePlain = 0;           // ""
inline constexpr int16_t kLocTypeDefault = 1;         // "Default"
inline constexpr int16_t kLocTypeDelete = 2;          // "Delete": originals are deleted
inline constexpr int16_t kLocTypeFlat = 3;            // "Flat"
inline constexpr int16_t kLocTypeDeep = 4;            // "Deep"
inline constexpr int16_t kLocTypeSubdirectories = 5;  // "Subdirectories" (input only)
inline constexpr int kLocTypeCount = 6;

// The names of the location types, by type; start-up copies them into LocTypeNames.
inline constexpr std::array<std::string_view, kLocTypeCount> kLocTypeNameTable = {
    "", "Default", "Delete", "Flat", "Deep", "Subdirectories"};

// What stands before the first ":": "http" (any case, returned lower-case), one lower-case
// drive letter, or empty (no colon, a colon first, or any other head such as "https").
std::string LocationScheme(std::string_view location);

// "/" for "http" (any case), "\" for a one-character scheme, empty otherwise.
std::string SchemeSeparator(std::string_view scheme);

// The location of slot joined with the file name: a drive location gets a "\" when it lacks
// one; an HTTP location not ending in "/" is a specific destination and comes back unchanged,
// as does an unusable (or empty) location. Slots outside 0..5 give empty.
std::string SlotPath(const SettingsRecord& settings, std::string_view name, int slot);
// The same on the program's settings record.
std::string SlotPath(std::string_view name, int slot);

// SLOT_WORK when the work location is set and the run is not a one-file run (OneFileRun counts
// as true when non-zero), else SLOT_INPUT: where the current document lies while it prints.
int SourceSlot(const SettingsRecord& settings);
int SourceSlot();

// SLOT_WORK when SourceSlot is SLOT_WORK, else SLOT_OUTPUT: where the Maker writes.
int MakerOutputSlot(const SettingsRecord& settings);
int MakerOutputSlot();

}  // namespace nb::config
