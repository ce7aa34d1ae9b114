// The built asset folder against the manifests and against the game's code:
// every file the game names is there, every picture has the size its
// manifest row promises, and every particle file loads with its texture.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/particles.h"

namespace fs = std::filesystem;

namespace {

// Both folders are compile-time definitions, so the tests do not depend on the working directory.
const fs::path kAssets = SELKORA_ASSET_DIR;
const fs::path kSource = SELKORA_SOURCE_DIR;

// ------------------------------------------------------------------ manifests

struct Row {
    std::string file, group, status;
    int width = 0, height = 0;  // 0 for sounds and particle files
};

// Reads every .tsv file of the manifest folder into one list. The cells are file, width, height
// and status; the group is not a cell but the name of the .tsv file.
std::vector<Row> read_manifests() {
    std::vector<Row> rows;
    for (const auto& entry : fs::directory_iterator(kSource / "assets" / "manifest")) {
        if (entry.path().extension() != ".tsv") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            // getline() leaves the '\r' of a CRLF line ending in place, where it would become part
            // of the last cell.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> f;
            std::stringstream ss(line);
            // A trailing empty cell is not produced: a line ending in a tab after three cells
            // still counts three.
            for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
            if (f.size() < 4) continue;  // the build already refuses such rows
            Row r;
            r.file = f[0];
            r.group = entry.path().stem().string();
            r.status = f[3];
            // A "-" leaves the size at 0.
            if (f[1] != "-") r.width = std::atoi(f[1].c_str());
            if (f[2] != "-") r.height = std::atoi(f[2].c_str());
            rows.push_back(r);
        }
    }
    return rows;
}

const std::vector<Row>& manifest() {
    // Read once, on first use; the list never changes afterwards, so pointers to its rows stay
    // valid for the whole run.
    static const std::vector<Row> rows = read_manifests();
    return rows;
}

bool built(const std::string& file) { return fs::is_regular_file(kAssets / file); }

// Width and height from the IHDR chunk; false when the file is no PNG.
bool png_size(const fs::path& path, uint32_t& w, uint32_t& h) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then 4 each of width and height.
    unsigned char b[24] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return false;
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(kSig, kSig + 8, b) || std::string(reinterpret_cast<char*>(b + 12), 4) != "IHDR") return false;
    // PNG numbers are stored with the high byte first, whatever the machine's own order: 00 00 01
    // 2C is 300.
    auto be = [&](int at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
    w = be(16);
    h = be(20);
    return true;
}

// ------------------------------------------------------------------ names in the code

// The asset names a C++ text asks for. Comments and character literals are
// skipped; a literal with a printf conversion ("Use_Bg_%d.png") or a
// "prefix" + std::to_string(...) + ".png" concatenation becomes a family,
// given as a regular expression over file names.
struct CodeNames {
    // Exact names are looked for in the built folder; families are matched against the manifest's
    // rows.
    std::set<std::string> files;
    std::set<std::string> families;
};

bool asset_name(const std::string& s) {
    for (const char* ext : {".png", ".mp3", ".plist"}) {
        const std::string e = ext;
        // The size is tested first, as the subtraction would wrap round for a text shorter than
        // the extension.
        if (s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// Puts a backslash before each character with a meaning in a regular expression, so the dot in
// ".png" matches only a dot.
std::string regex_escape(const std::string& s) {
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string out;
    for (char c : s) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// "Use_Bg_%d.png" -> "Use_Bg_[0-9]+\.png"; other conversions match any text.
std::string printf_family(const std::string& s) {
    // Covers flags, width, precision and length, so "%02d" is taken whole; the one captured group
    // is the conversion letter.
    static const std::regex conv(R"(%[-+ #0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|z)?([diuxXsfgc]))");
    std::string out;
    size_t last = 0;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), conv); it != std::sregex_iterator(); ++it) {
        // The text since the previous conversion is taken literally, so it is escaped before the
        // pattern for this conversion is added.
        out += regex_escape(s.substr(last, size_t(it->position()) - last));
        const char kind = (*it)[1].str()[0];
        out += (kind == 's' || kind == 'f' || kind == 'g' || kind == 'c') ? ".+" : "[0-9]+";
        last = size_t(it->position() + it->length());
    }
    return out + regex_escape(s.substr(last));
}

// Works in two passes: the first collects the string literals with their places, the second
// decides for each whether it is a file name, a family or neither. The places are needed because a
// concatenated name is recognised by the code between two literals.
CodeNames scan_code(const std::string& text) {
    // First the literals, in order, with the code between them.
    struct Lit {
        std::string value;
        size_t begin, end;  // positions of the quotes in `text`
    };
    std::vector<Lit> lits;
    for (size_t i = 0; i < text.size();) {
        // Comments are tested for only outside literals, since a string is consumed whole below; a
        // "//" within one does not start a comment.
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (text[i] == '\'') {
            // A character literal is stepped over whole, so '"' does not open a string; a
            // backslash takes the next character with it, so '\'' does not end early.
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (text[i] == '"') {
            Lit l{"", i, 0};
            // The end of the line stops a string too, so an unmatched quote cannot swallow the
            // lines after it.
            for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
                // Only the escaped character is kept: a\"b.png is stored as a"b.png.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                l.value += text[i];
            }
            l.end = i;
            lits.push_back(l);
            ++i;
        } else {
            ++i;
        }
    }
    CodeNames names;
    // Nothing but one + std::to_string(...) + may stand between the two literals. The argument may
    // hold brackets of its own, but no semicolon, so the match stays within one statement.
    static const std::regex joined(R"(^\s*\+\s*std::to_string\s*\([^;]*\)\s*\+\s*$)");
    for (size_t k = 0; k < lits.size(); ++k) {
        const std::string& v = lits[k].value;
        // asset_name() comes first because it is false for an empty literal, whose first character
        // would mean nothing.
        if (k + 1 < lits.size() && asset_name(lits[k + 1].value) && lits[k + 1].value[0] == '.') {
            const std::string between = text.substr(lits[k].end + 1, lits[k + 1].begin - lits[k].end - 1);
            if (std::regex_match(between, joined)) {
                names.families.insert(regex_escape(v) + "[0-9]+" + regex_escape(lits[k + 1].value));
                // The extension has been used up by the family, so the loop must not look at it
                // again.
                ++k;
                continue;
            }
        }
        if (!asset_name(v) || v[0] == '.') continue;  // a bare extension names no file
        if (v.find('%') != std::string::npos) names.families.insert(printf_family(v));
        else names.files.insert(v);
    }
    return names;
}

// ------------------------------------------------------------------ tests

TEST(AssetsNameScan, FindsNamesAndFamiliesInCode) {
    // Small pieces of code with the names they must give, including names in comments, which must
    // not be found, and a bare ".png", which names no file.
    struct Case {
        const char* code;
        std::set<std::string> files, families;
    };
    const Case cases[] = {
        {R"(add_sprite("home.png", 80, 860); play("Button.mp3");)", {"home.png", "Button.mp3"}, {}},
        {R"(effect("Phase4_Tool End.plist"); log("Width=%f  Height=%f");)", {"Phase4_Tool End.plist"}, {}},
        {R"(// old: "Gone.png"
            /* "Also_gone.png" */ char q = '"'; show("Kept.png");)",
         {"Kept.png"}, {}},
        {R"(format("Use_Bg_%d.png", n);)", {}, {R"(Use_Bg_[0-9]+\.png)"}},
        {R"(return "Level_No_H_" + std::to_string(n) + ".png";)", {}, {R"(Level_No_H_[0-9]+\.png)"}},
        {R"(std::string ext = ".png"; show("a\"b.png");)", {"a\"b.png"}, {}},
    };
    for (const Case& c : cases) {
        const CodeNames got = scan_code(c.code);
        EXPECT_EQ(got.files, c.files) << c.code;
        EXPECT_EQ(got.families, c.families) << c.code;
    }
}

TEST(AssetsBuild, DoneRowsAreBuilt) {
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(manifest().empty());
    for (const Row& r : manifest()) {
        if (r.status == "done") {
            EXPECT_TRUE(built(r.file)) << r.group << ".tsv: " << r.file;
        }
    }
}

// A built picture is its transparent border cut off plus its trim.tsv row:
// the full size in the row is the manifest's, the cut picture fits inside, and
// the row records the cut picture's own size.
TEST(AssetsBuild, ImagesHaveTheirManifestSize) {
    // The pointers refer to the list kept by manifest(). If two rows name the same file, the later
    // one stands.
    std::map<std::string, const Row*> by_name;
    for (const Row& r : manifest()) by_name[r.file] = &r;
    struct Place {
        int w, h, left, top, cut_w, cut_h;
    };
    std::map<std::string, Place> trims;
    std::ifstream in(kAssets / "trim.tsv");
    ASSERT_TRUE(in) << "no trim.tsv";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
        // Checked before the cells are read by position below; a shorter row would be read past
        // its end.
        ASSERT_EQ(cols.size(), 8u) << line;
        // Cell 0 is the file name; cells 2 to 7 are the full size, the offset of the cut picture
        // and its own size. Cell 1 is not used here.
        trims[cols[0]] = {std::stoi(cols[2]), std::stoi(cols[3]), std::stoi(cols[4]),
                          std::stoi(cols[5]), std::stoi(cols[6]), std::stoi(cols[7])};
    }
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(kAssets)) {
        if (entry.path().extension() != ".png") continue;
        const std::string name = entry.path().filename().string();
        auto it = by_name.find(name);
        if (it == by_name.end()) continue;  // left over from a row since removed
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(png_size(entry.path(), w, h)) << name << " is not a PNG";
        auto t = trims.find(name);
        ASSERT_NE(t, trims.end()) << name << " has no trim.tsv row";
        EXPECT_EQ(t->second.w, it->second->width) << name;
        EXPECT_EQ(t->second.h, it->second->height) << name;
        // With a full width of 100 and a left offset of 10, a cut picture may be at most 90 wide.
        EXPECT_LE(t->second.left + int(w), t->second.w) << name;
        EXPECT_LE(t->second.top + int(h), t->second.h) << name;
        EXPECT_EQ(t->second.cut_w, int(w)) << name;
        EXPECT_EQ(t->second.cut_h, int(h)) << name;
        ++checked;
    }
    // A folder without known pictures fails here instead of passing unchecked.
    EXPECT_GT(checked, 0);
}

// Gathers the names from all .cpp and .h files under game/, then checks them in two ways: an exact
// name must be a built file, while a family must match at least one manifest row, and every row it
// matches must be built.
TEST(AssetsBuild, EveryNameTheGameLoadsIsBuilt) {
    CodeNames all;
    const fs::path game = kSource / "game";
    if (fs::is_directory(game)) {
        for (const auto& entry : fs::recursive_directory_iterator(game)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            CodeNames found = scan_code(text.str());
            all.files.insert(found.files.begin(), found.files.end());
            all.families.insert(found.families.begin(), found.families.end());
        }
    }
    for (const std::string& f : all.files) EXPECT_TRUE(built(f)) << "the game loads " << f;
    for (const std::string& family : all.families) {
        const std::regex re(family);
        int members = 0;
        for (const Row& r : manifest()) {
            // The whole file name has to match, so a longer name that merely contains the pattern
            // is not a member.
            if (!std::regex_match(r.file, re)) continue;
            ++members;
            EXPECT_TRUE(built(r.file)) << "the game loads " << r.file << " (" << family << ")";
        }
        EXPECT_GT(members, 0) << "no manifest row matches the names " << family << " the game loads";
    }
}

TEST(AssetsBuild, ParticleFilesLoadWithTheirTextures) {
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(kAssets)) {
        if (entry.path().extension() != ".plist") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++checked;

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(entry.path().c_str())) << "not XML";
        // pugixml gives an empty node when a child is missing, and its name is "", so a wrong
        // structure fails at the next line without a crash.
        const pugi::xml_node dict = doc.child("plist").first_child();
        ASSERT_STREQ(dict.name(), "dict");
        std::string texture;
        // In a plist dict, keys and values are siblings that take turns, so the value is the node
        // right after its key.
        for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
            if (std::string(key.text().get()) == "textureFileName") texture = key.next_sibling().text().get();
        ASSERT_FALSE(texture.empty()) << "no textureFileName";
        EXPECT_TRUE(built(texture)) << "texture " << texture;

        // And the engine's own reader takes it as it stands.
        std::ifstream in(entry.path(), std::ios::binary);
        // The inner brackets round the first iterator matter: without them the line would declare
        // a function instead of a string.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        eng::EmitterConfig cfg;
        eng::ParticleImage image;
        std::string error, warning;
        ASSERT_TRUE(eng::read_emitter(text.data(), text.size(), cfg, image, error, warning)) << error;
        EXPECT_TRUE(warning.empty()) << warning;
        // Effects are drawn by a software renderer at 60 fps: endless ones
        // stay small; bursts end on their own within a few seconds.
        if (cfg.duration_sec < 0) {
            // A negative duration is the endless case, bounded by particle count as it has no end
            // to measure.
            EXPECT_LE(cfg.max_particles, 150);
        } else {
            // A particle born at the very end can live for life_sec plus life_var: with 1, 2 and
            // 0.5 the burst is over after 3.5 s, within the limit.
            EXPECT_LE(cfg.duration_sec + cfg.life_sec + cfg.life_var, 5.0f);
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
