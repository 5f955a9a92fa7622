// twdtool's conversions: a library as JSON (dump), JSON back into library bytes (build), and
// the differences between two libraries (diff).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kit/library/libscan.h"

// The whole library as JSON: header, directory, attribute block, the records of every live
// object, and the bytes between them, each with its file offset.
nlohmann::ordered_json twd_dump(const LbScan& scan);
// The library bytes that `doc` describes. Offsets, record lengths, the header's counts and
// attribute-block offset and the entries' object offsets and lengths may be left out; they
// are then computed from the layout. False with a message when the JSON does not describe a
// library, and (when `pointer` is given) the JSON pointer of the value at fault, or "" when
// no one value is.
bool twd_build(const nlohmann::ordered_json& doc, std::string* bytes, std::string* error,
               std::string* pointer = nullptr);
// The offset in `text` (JSON) of the value `pointer` names, or npos.
std::size_t twd_json_offset(const std::string& text, const std::string& pointer);
// One line per difference: header fields, attribute block, live directory entries and the
// records of each object, fields matched by name.
std::vector<std::string> twd_diff(const LbScan& a, const LbScan& b);
