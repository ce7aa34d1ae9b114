/*
 * Turns property-list XML into a tree of Value, and decodes base64 on request. parse() has pugixml
 * build a document, picks the one element inside <plist> and hands it to convert(), which recurses
 * through dicts and arrays and fills the caller's Value in place. The first failure ends the walk
 * and travels back as false with a text in `error`. Base64 text stays undecoded in the tree until
 * a caller passes it to base64_decode().
 */
#include "engine/core/plist.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <pugixml.hpp>

namespace eng::plist {
namespace {

// All text of an element (several pieces when comments split it).
std::string text_of(const pugi::xml_node& n) {
    std::string s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
    return s;
}

std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Numbers are quoted back in errors; a hostile file may hold megabytes.
// Control characters are masked so an error stays one log line.
std::string quoted(const std::string& s) {
    // Cut before masking, so the cost stays small however long the text is. The cut counts bytes,
    // so it may split a UTF-8 character.
    std::string q = s.substr(0, 24);
    // Without the unsigned cast, UTF-8 bytes would be negative where char is signed, and would be
    // masked too.
    for (char& c : q)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return "\"" + q + (s.size() > 24 ? "...\"" : "\"");
}

// Succeeds only when the number takes up the whole trimmed text: " 12 " gives 12, while "12px" and
// "1 2" fail. `out` may already be written when this returns false, so callers must look at the
// result first.
template <class T>
bool parse_number(const std::string& raw, T& out) {
    std::string s = trimmed(raw);
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;  // from_chars takes no plus sign
    if (b == e) return false;
#ifndef __cpp_lib_to_chars
    // This standard library (the web build's) has from_chars for integers only;
    // strtod reads the same decimal forms once hex is refused.
    if constexpr (std::is_floating_point_v<T>) {
        // strtod skips leading space by itself, so "+ 5" would pass here although from_chars
        // refuses it.
        for (const char* p = b; p != e; ++p)
            if (*p == 'x' || *p == 'X' || std::isspace(static_cast<unsigned char>(*p))) return false;
        // strtod sets errno on a range error but never clears it; a stale ERANGE would refuse a
        // good number.
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(b, &end);
        out = static_cast<T>(v);
        return end == e && errno != ERANGE;
    } else
#endif
    {
        // For an integer, "1.5" stops at the dot, so r.ptr falls short of e and the text is
        // refused.
        auto r = std::from_chars(b, e, out);
        return r.ec == std::errc() && r.ptr == e;
    }
}

// Expects a fresh `out`, since it only adds to it; after a failure `out` may hold part of the
// tree. The value directly inside <plist> has depth 1, so kMaxDepth levels pass and one more is
// refused.
bool convert(const pugi::xml_node& n, int depth, Value& out, std::string& error) {
    if (depth > kMaxDepth) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    const char* name = n.name();
    if (std::strcmp(name, "dict") == 0) {
        out.type = Value::Type::Dict;
        for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) {
            if (k.type() != pugi::node_element) continue;
            if (std::strcmp(k.name(), "key") != 0) {
                error = std::string("<") + k.name() + "> where a <key> belongs";
                return false;
            }
            // Comments between a key and its value are stepped over. A second <key> found here is
            // taken as the value, and convert() then refuses it as an unknown element.
            pugi::xml_node v = k.next_sibling();
            while (v && v.type() != pugi::node_element) v = v.next_sibling();
            std::string key = text_of(k);
            if (!v) {
                error = "key " + quoted(key) + " has no value";
                return false;
            }
            Value child;
            if (!convert(v, depth + 1, child, error)) return false;
            out.dict[key] = std::move(child);
            // Each round uses up a pair: from the value, the loop's own step moves on to the next
            // key.
            k = v;
        }
        return true;
    }
    if (std::strcmp(name, "array") == 0) {
        out.type = Value::Type::Array;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            // Built in place to save a move. The recursion only touches the new element, so the
            // reference to it stays valid.
            out.array.emplace_back();
            if (!convert(c, depth + 1, out.array.back(), error)) return false;
        }
        return true;
    }
    if (std::strcmp(name, "string") == 0 || std::strcmp(name, "data") == 0) {
        out.type = Value::Type::String;
        // Both elements become Type::String, so the tree doesn't tell them apart.
        out.str = text_of(n);
        return true;
    }
    if (std::strcmp(name, "real") == 0) {
        out.type = Value::Type::Real;
        std::string t = text_of(n);
        // The number readers accept "inf" and "nan", hence the separate finite test.
        if (!parse_number(t, out.real) || !std::isfinite(out.real)) {
            error = "bad <real> " + quoted(t);
            return false;
        }
        return true;
    }
    if (std::strcmp(name, "integer") == 0) {
        out.type = Value::Type::Integer;
        std::string t = text_of(n);
        if (!parse_number(t, out.integer)) {
            error = "bad <integer> " + quoted(t);
            return false;
        }
        // Lets callers read `real` for either number type. Beyond 2^53 it rounds: 9007199254740993
        // becomes 9007199254740992, while `integer` stays exact.
        out.real = double(out.integer);
        return true;
    }
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        out.type = Value::Type::Bool;
        out.boolean = name[0] == 't';
        return true;
    }
    error = std::string("unknown element <") + name + ">";
    return false;
}

int base64_digit(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// The pointer leads into this Value's own map, so it must not outlive the Value or the entry.
const Value* Value::find(const std::string& key) const {
    if (type != Type::Dict) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

bool parse(const char* text, size_t size, Value& out, std::string& error) {
    out = Value{};
    if (size > kMaxTextBytes) {
        error = "larger than " + std::to_string(kMaxTextBytes >> 20) + " MiB";
        return false;
    }
    pugi::xml_document doc;
    // load_buffer works on its own copy, so the caller's text is left unchanged. The document dies
    // on return, which is why convert() copies every string out.
    pugi::xml_parse_result r = doc.load_buffer(text, size);
    if (!r) {
        error = std::string("not XML: ") + r.description() + " at byte " + std::to_string(r.offset);
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (!root || std::strcmp(root.name(), "plist") != 0) {
        error = std::string("root is <") + (root ? root.name() : "") + ">, not <plist>";
        return false;
    }
    pugi::xml_node value;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (value) {
            error = "<plist> holds more than one value";
            return false;
        }
        value = c;
    }
    if (!value) {
        error = "<plist> is empty";
        return false;
    }
    return convert(value, 1, out, error);
}

// Each digit adds 6 bits to `acc`, and a byte leaves as soon as 8 are there. "TWE=" has digits 19,
// 22 and 4: after two, acc is 1238 with 12 bits, giving 77 and keeping 6; the third makes 388 with
// 10 bits, giving 97. The result is "Ma". Empty text succeeds with no bytes.
bool base64_decode(const std::string& text, std::vector<uint8_t>& out, size_t max_bytes,
                   std::string& error) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t pads = 0, digits = 0;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++pads;
            continue;
        }
        int d = base64_digit(c);
        if (d < 0 || pads > 0) {
            error = pads > 0 ? "base64 data after its padding" : "not base64";
            return false;
        }
        ++digits;
        acc = (acc << 6) | uint32_t(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Tested before the push, so exactly max_bytes bytes still pass.
            if (out.size() >= max_bytes) {
                error = "base64 data larger than " + std::to_string(max_bytes) + " bytes";
                return false;
            }
            out.push_back(uint8_t(acc >> bits));
            // Drops the bits just written; at most 4 remain, so `acc` can't overflow however long
            // the text is.
            acc &= (1u << bits) - 1;
        }
    }
    // A lone digit in the last group, or padding that doesn't fit, means the text was cut.
    size_t tail = digits % 4;
    // One digit is only 6 bits, too few for a byte. "TQ" and "TQ==" pass, "TQ=" fails because 2 +
    // 1 isn't a full group. The test for more than two pads catches "====", which the remainder
    // alone would let through.
    if (tail == 1 || pads > 2 || (pads > 0 && (tail + pads) % 4 != 0)) {
        error = "base64 data is truncated";
        return false;
    }
    return true;
}

}  // namespace eng::plist
