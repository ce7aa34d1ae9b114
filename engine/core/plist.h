#pragma once
// A reader for XML property lists: dict, array, string, real, integer, true,
// false (and data, kept as its base64 text). Files come from artists' tools
// and may be broken or hostile, so every limit is explicit and every failure
// is an error string, never an exception or a crash.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace eng::plist {

// Nesting deeper than this is refused: the reader recurses once per level.
constexpr int kMaxDepth = 32;
// Larger texts are refused before parsing (particle files are a few kB, with
// an embedded texture a few hundred).
constexpr size_t kMaxTextBytes = 4u << 20;

struct Value {
    enum class Type { Dict, Array, String, Real, Integer, Bool };
    Type type = Type::String;
    std::string str;  // String (and data's base64 text)
    double real = 0;  // Real and Integer (integers also in `integer`)
    int64_t integer = 0;
    bool boolean = false;
    std::map<std::string, Value> dict;  // a repeated key keeps its last value
    std::vector<Value> array;

    bool is_number() const { return type == Type::Real || type == Type::Integer; }
    // The dict entry, or null when this is no dict or has no such key.
    const Value* find(const std::string& key) const;
};

// Parses the text of a property list; the result is the one value inside
// <plist>. Numbers must be whole, finite and in range.
bool parse(const char* text, size_t size, Value& out, std::string& error);

// Decodes base64 (whitespace ignored, padding optional at the very end).
// Stops with an error when the output would pass `max_bytes`.
bool base64_decode(const std::string& text, std::vector<uint8_t>& out, size_t max_bytes,
                   std::string& error);

}  // namespace eng::plist
