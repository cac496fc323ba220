// The resource-id header against the resource sources: both directions are checked. Every id
// core/resource_ids.h names is defined by the .lvr sources with the kind its prefix says
// (STR_ a string, DIALOG_ a dialog template, ICON_ an icon in each of the three icon sets),
// and every string, dialog and icon the sources define is named by the header, alone, inside a
// NAME_FIRST / NAME_LAST run (all defined) or inside a NAME_LOW / NAME_HIGH range (its ends
// defined).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/test_paths.h"
#include "tools/rc/rc_model.h"
#include "tools/rc/rc_source.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { String, Dialog, Icon };

const char* kind_name(Kind k) {
    switch (k) {
    case Kind::String: return "string";
    case Kind::Dialog: return "dialog";
    case Kind::Icon: return "icon";
    }
    return "?";
}

using IdSets = std::map<Kind, std::set<uint16_t>>;

// What the header names: each id with the name that covers it, and the sparse ranges.
struct Range {
    Kind kind;
    uint16_t low, high;
};
struct HeaderIds {
    std::map<Kind, std::map<uint16_t, std::string>> ids;  // every one must be defined
    std::vector<Range> ranges;                            // ids that may be defined
    std::vector<std::string> faults;                      // names without a kind, runs without an end, ids named twice
};

HeaderIds parse_header(const std::string& text) {
    HeaderIds out;
    std::map<std::string, long> values;
    const std::regex line(R"(^inline constexpr WORD (\w+) = (\d+);)");
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line))
            values[m[1]] = std::stol(m[2]);
    }
    const std::pair<const char*, Kind> prefixes[] = {
        {"STR_", Kind::String}, {"DIALOG_", Kind::Dialog}, {"ICON_", Kind::Icon}};
    auto add = [&](Kind kind, long id, const std::string& name) {
        if (id < 1 || id > 0xFFFF) {
            out.faults.push_back(name + ": id " + std::to_string(id) + " out of range");
            return;
        }
        auto [at, fresh] = out.ids[kind].emplace(static_cast<uint16_t>(id), name);
        if (!fresh)
            out.faults.push_back(name + ": " + std::string(kind_name(kind)) + " " + std::to_string(id) +
                                 " is also named " + at->second);
    };
    for (const auto& [name, value] : values) {
        const auto prefix = std::find_if(std::begin(prefixes), std::end(prefixes),
                                         [&](const auto& p) { return name.starts_with(p.first); });
        if (prefix == std::end(prefixes)) {
            out.faults.push_back(name + ": no STR_, DIALOG_ or ICON_ prefix");
            continue;
        }
        const std::string stem = name.substr(0, name.rfind('_'));
        if (name.ends_with("_LAST") || name.ends_with("_HIGH")) {
            const std::string start = stem + (name.ends_with("_LAST") ? "_FIRST" : "_LOW");
            if (!values.contains(start))
                out.faults.push_back(name + ": no " + start);
            continue;  // the run is added from its start
        }
        const bool run = name.ends_with("_FIRST") && values.contains(stem + "_LAST");
        const bool range = name.ends_with("_LOW") && values.contains(stem + "_HIGH");
        if (run || range) {
            const long end = values.at(stem + (run ? "_LAST" : "_HIGH"));
            if (end < value)
                out.faults.push_back(name + ": the run ends before it begins");
            if (range) {
                add(prefix->second, value, name);
                add(prefix->second, end, stem + "_HIGH");
                out.ranges.push_back({prefix->second, static_cast<uint16_t>(value), static_cast<uint16_t>(end)});
                continue;
            }
            for (long id = value; id <= end; ++id)
                add(prefix->second, id, name);
            continue;
        }
        add(prefix->second, value, name);
    }
    return out;
}

// The ids the sources define, by kind, from compiled resources (strings from their blocks of
// 16: a string of length 0 is no string).
IdSets defined_ids(const lv::rc::RcModule& module) {
    IdSets out;
    for (const auto& r : module.resources) {
        if (!r.name.is_integer())
            continue;
        if (r.type.id == lv::rc::RC_TYPE_DIALOG)
            out[Kind::Dialog].insert(r.name.id);
        else if (r.type.id == lv::rc::RC_TYPE_ICON)
            out[Kind::Icon].insert(r.name.id);
        else if (r.type.id == lv::rc::RC_TYPE_STRING) {
            size_t at = 0;
            for (uint16_t slot = 0; slot < 16 && at < r.data.size(); ++slot) {
                const uint8_t length = r.data[at];
                if (length != 0)
                    out[Kind::String].insert(static_cast<uint16_t>((r.name.id - 1) * 16 + slot));
                at += 1 + length;
            }
        }
    }
    return out;
}

// Every way the header and the sources disagree, one line each.
std::vector<std::string> disagreements(const HeaderIds& header, const IdSets& sources) {
    std::vector<std::string> out = header.faults;
    for (Kind kind : {Kind::String, Kind::Dialog, Kind::Icon}) {
        const auto named = header.ids.contains(kind) ? header.ids.at(kind) : std::map<uint16_t, std::string>{};
        const auto defined = sources.contains(kind) ? sources.at(kind) : std::set<uint16_t>{};
        for (const auto& [id, name] : named)
            if (!defined.contains(id))
                out.push_back(name + ": no " + kind_name(kind) + " " + std::to_string(id) + " in the sources");
        auto in_range = [&](uint16_t id) {
            return std::any_of(header.ranges.begin(), header.ranges.end(),
                               [&](const Range& r) { return r.kind == kind && id >= r.low && id <= r.high; });
        };
        for (uint16_t id : defined)
            if (!named.contains(id) && !in_range(id))
                out.push_back(std::string(kind_name(kind)) + " " + std::to_string(id) + " is not named by the header");
    }
    return out;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compiles `sources` as the build does (KEYS and GEN as the library file's rule gives them).
IdSets compile(const std::vector<fs::path>& sources) {
    const fs::path build = lv::test::build_dir();
    lv::rc::SourceCompiler compiler(
        {{"KEYS", (build / "keytables").string()}, {"GEN", (build / "generated").string()}});
    lv::rc::RcModule module;
    for (const fs::path& source : sources)
        EXPECT_TRUE(compiler.compile_file(source, module)) << compiler.error().message;
    EXPECT_TRUE(compiler.finish(module)) << compiler.error().message;
    return defined_ids(module);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

TEST(ResourceIdsTest, TheHeaderAndTheSourcesNameTheSameIds) {
    const fs::path resources = lv::test::source_dir() / "resources";
    std::vector<fs::path> library_sources, icon_sets;
    for (const auto& entry : fs::recursive_directory_iterator(resources)) {
        if (entry.path().extension() != ".lvr")
            continue;
        (entry.path().parent_path().filename() == "icons" ? icon_sets : library_sources).push_back(entry.path());
    }
    std::sort(library_sources.begin(), library_sources.end());
    library_sources.push_back(lv::test::build_dir() / "keytables" / "key_strings.lvr");
    ASSERT_EQ(icon_sets.size(), 3u);

    const HeaderIds header = parse_header(read_text(lv::test::source_dir() / "core" / "resource_ids.h"));
    ASSERT_GT(header.ids.at(Kind::String).size(), 200u);  // the parse found the header's lines
    for (const fs::path& set : icon_sets) {
        IdSets sources = compile(library_sources);
        sources[Kind::Icon] = compile({set})[Kind::Icon];
        EXPECT_EQ(joined(disagreements(header, sources)), "") << "with the icon set " << set.filename();
    }
}

// The check itself: each kind of disagreement is found and named.
TEST(ResourceIdsTest, EachDisagreementIsNamed) {
    const HeaderIds header = parse_header(
        "inline constexpr WORD STR_A = 5;\n"
        "inline constexpr WORD STR_RUN_FIRST = 10;\n"
        "inline constexpr WORD STR_RUN_LAST = 12;\n"
        "inline constexpr WORD STR_B = 11;\n"
        "inline constexpr WORD STR_SPARSE_LOW = 20;\n"
        "inline constexpr WORD STR_SPARSE_HIGH = 30;\n"
        "inline constexpr WORD DIALOG_X = 100;\n"
        "inline constexpr WORD ICON_Y = 3;\n"
        "inline constexpr WORD ICON_END_LAST = 4;\n"
        "inline constexpr WORD SIZE = 64;\n");
    const IdSets sources = {{Kind::String, {5, 10, 12, 20, 25, 31, 40}}, {Kind::Dialog, {}}, {Kind::Icon, {3, 100}}};
    const std::vector<std::string> expected = {
        "ICON_END_LAST: no ICON_END_FIRST",
        "SIZE: no STR_, DIALOG_ or ICON_ prefix",
        "STR_RUN_FIRST: string 11 is also named STR_B",
        "STR_B: no string 11 in the sources",
        "STR_SPARSE_HIGH: no string 30 in the sources",
        "string 31 is not named by the header",
        "string 40 is not named by the header",
        "DIALOG_X: no dialog 100 in the sources",
        "icon 100 is not named by the header",
    };
    EXPECT_EQ(joined(disagreements(header, sources)), joined(expected));
}

}  // namespace
