/*
 * Reads a text list of ordinals and names into checked exports, and writes such exports out as the
 * C++ source of a table. parse_export_list gives up at the first bad line with a message naming
 * origin and line, and otherwise leaves the exports sorted by ordinal. export_table_source keeps
 * the order it is given and checks nothing, so it relies on the parser's rules for names.
 */
#include "tools/rc/export_list.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace lv::rc {

bool parse_export_list(const std::string& text, const std::string& origin, std::vector<RcExport>& out,
                       std::string& error) {
    // After a failure `out` still holds the lines accepted before the bad one, unsorted, so
    // callers must go by the return value.
    out.clear();
    std::set<uint16_t> ordinals;
    std::set<std::string> names;
    std::istringstream in(text);
    int line_no = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_no;
        auto fail = [&](const std::string& m) {
            error = origin + ":" + std::to_string(line_no) + ": " + m;
            return false;
        };
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string ordinal_text, name, rest;
        // Blank lines and lines with only a comment are skipped, but they have been counted, so
        // messages give the line's true place in the text.
        if (!(words >> ordinal_text))
            continue;
        if (!(words >> name) || (words >> rest))
            return fail("expected \"ORDINAL NAME\"");
        // Digits alone and at most five of them, so stoul cannot throw: "-1" and "000007" are
        // refused here, "00007" passes as 7, and "70000" passes only to fail the range test.
        if (!std::all_of(ordinal_text.begin(), ordinal_text.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            ordinal_text.size() > 5)
            return fail("'" + ordinal_text + "' is not an ordinal");
        unsigned long ordinal = std::stoul(ordinal_text);
        if (ordinal < 1 || ordinal > 65535)
            return fail("an ordinal must lie in 1..65535");
        // The name is written unquoted into the generated source, so it has to be a valid C++
        // identifier.
        bool good_name = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                         std::all_of(name.begin(), name.end(), [](char c) {
                             return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                         });
        if (!good_name || name.size() > 255)
            return fail("'" + name + "' is not an upper-case export name");
        // Numbers are compared, not their text, so "7" and "007" clash.
        if (!ordinals.insert(static_cast<uint16_t>(ordinal)).second)
            return fail("ordinal " + ordinal_text + " is listed twice");
        if (!names.insert(name).second)
            return fail(name + " is listed twice");
        out.push_back({static_cast<uint16_t>(ordinal), name});
    }
    std::sort(out.begin(), out.end(), [](const RcExport& a, const RcExport& b) { return a.ordinal < b.ordinal; });
    return true;
}

std::string export_table_source(const std::vector<RcExport>& exports) {
    std::ostringstream s;
    s << "// Made by lvrc from resources/exports.txt at build time.\n"
         "// Taking every listed function's address makes the link fail when one is missing.\n"
         "#include \"resources/library_exports.h\"\n\n";
    // The real signatures live in each export's header; only the address is taken here, and
    // C linkage names a function by its name alone.
    for (const auto& e : exports)
        s << "extern \"C\" void " << e.name << "();\n";
    s << "\nnamespace lv::resources {\nnamespace {\n\nconst lv::kernel::NativeExport EXPORTS[] = {\n";
    // Ordinal 3 named FOO gives {3, "FOO", reinterpret_cast<FARPROC>(&FOO)}.
    for (const auto& e : exports)
        s << "    {" << e.ordinal << ", \"" << e.name << "\", reinterpret_cast<FARPROC>(&" << e.name << ")},\n";
    // The closing null row keeps the array from being empty when nothing is exported. The span's
    // length leaves it out: two exports make three rows and a span of 2.
    s << "    {0, nullptr, nullptr},\n};\n\n}  // namespace\n\n"
         "std::span<const lv::kernel::NativeExport> library_exports() {\n"
         "    return std::span<const lv::kernel::NativeExport>(EXPORTS, "
      << exports.size() << ");\n}\n\n}  // namespace lv::resources\n";
    return s.str();
}

}  // namespace lv::rc
