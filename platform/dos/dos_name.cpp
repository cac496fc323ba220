#include "platform/dos/dos_name.h"

#include <cstring>

namespace lv::dos {
namespace {

// Bytes DOS refuses in a name, wildcards apart: control characters, DEL and the separators.
// Kept as a table because the store's checker judges every key it holds with it.
constexpr std::array<bool, 256> REFUSED = [] {
    std::array<bool, 256> refused{};
    for (int c = 0; c < 0x20; ++c)
        refused[c] = true;
    refused[0x7F] = true;
    for (const char* c = " \"+,/:;<=>[\\]|"; *c; ++c)
        refused[static_cast<unsigned char>(*c)] = true;
    return refused;
}();

bool forbidden(unsigned char c, Wildcards wildcards) {
    if (c == '*' || c == '?')
        return wildcards == Wildcards::Refuse;
    return REFUSED[c];
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_valid_83(std::string_view component) {
    if (component.empty() || component.size() > 12)
        return false;
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < component.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(component[i]);
        if (c == '.') {
            if (dot != std::string_view::npos)
                return false;
            dot = i;
        } else if (forbidden(c, Wildcards::Refuse)) {
            return false;
        }
    }
    if (dot == std::string_view::npos)
        return component.size() <= 8;
    size_t ext = component.size() - dot - 1;
    return dot >= 1 && dot <= 8 && ext >= 1 && ext <= 3;
}

std::optional<std::string> canonical_name(std::string_view component, Wildcards wildcards) {
    if (component.empty() || component == "." || component == "..")
        return std::nullopt;
    // One pass: the name (at least one character) up to the dot, then the extension; what
    // lies past 8 and 3 characters is cut, but must be allowed all the same.
    char out[12];
    size_t n = 0, in_part = 0;
    bool in_extension = false;
    for (char c : component) {
        if (c == '.') {
            if (in_extension || n == 0)
                return std::nullopt;
            in_extension = true;
            out[n++] = '.';
            in_part = 0;
            continue;
        }
        if (forbidden(static_cast<unsigned char>(c), wildcards))
            return std::nullopt;
        if (in_part < (in_extension ? 3u : 8u)) {
            out[n++] = upper(c);
            ++in_part;
        }
    }
    if (in_extension && in_part == 0)
        --n;  // "NAME." is "NAME"
    return std::string(out, n);
}

FcbName to_fcb_name(std::string_view canonical) {
    FcbName fcb;
    fcb.fill(' ');
    // The name fills bytes 0-7 and what follows the first dot bytes 8-10; a '*' fills the rest
    // of its field with '?'.
    size_t base = 0, width = 8, i = 0;
    bool starred = false;
    for (char c : canonical) {
        if (c == '.' && base == 0) {
            base = 8;
            width = 3;
            i = 0;
            starred = false;
            continue;
        }
        if (starred || i >= width)
            continue;
        if (c == '*') {
            for (size_t j = i; j < width; ++j)
                fcb[base + j] = '?';
            starred = true;
            continue;
        }
        fcb[base + i++] = c;
    }
    return fcb;
}

std::string from_fcb_name(const FcbName& fcb) {
    char out[12];
    size_t n = 0;
    for (int i = 0; i < 8 && fcb[i] != ' '; ++i)
        out[n++] = fcb[i];
    if (fcb[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && fcb[i] != ' '; ++i)
            out[n++] = fcb[i];
    }
    return std::string(out, n);
}

bool fcb_match(const FcbName& pattern, const FcbName& name) {
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && upper(pattern[i]) != upper(name[i]))
            return false;
    return true;
}

bool label_character(unsigned char c) {
    return c >= 0x20 && c < 0x80 && std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::optional<FcbName> label_name(std::string_view label) {
    FcbName fcb;
    if (label.empty() || label.size() > fcb.size() || label[0] == ' ')
        return std::nullopt;
    fcb.fill(' ');
    for (size_t i = 0; i < label.size(); ++i) {
        if (!label_character(static_cast<unsigned char>(label[i])))
            return std::nullopt;
        fcb[i] = label[i];
    }
    return fcb;
}

std::string_view device_of_name(std::string_view canonical) {
    size_t length = 0;  // of the name before the extension; no device has more than 4 or fewer than 3
    for (; length < canonical.size() && canonical[length] != '.'; ++length)
        if (length == 4)
            return {};
    if (length < 3 || std::strchr("ACLNP", canonical[0]) == nullptr)
        return {};  // CON, AUX, COM1, PRN, LPT1 or NUL
    std::string_view base = canonical.substr(0, length);
    static constexpr std::string_view DEVICES[][2] = {{"CON", "CON"}, {"AUX", "AUX"},  {"COM1", "AUX"},
                                                      {"PRN", "PRN"}, {"LPT1", "PRN"}, {"NUL", "NUL"}};
    for (const auto& [name, device] : DEVICES)
        if (base == name)
            return device;
    return {};
}

}  // namespace lv::dos
