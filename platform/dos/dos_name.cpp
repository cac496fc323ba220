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
    size_t dot = component.find('.');
    std::string_view name = component.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string_view::npos)
        return std::nullopt;
    for (char c : component)
        if (c != '.' && forbidden(static_cast<unsigned char>(c), wildcards))
            return std::nullopt;
    char out[12];
    size_t n = 0;
    for (char c : name.substr(0, 8))
        out[n++] = upper(c);
    if (!ext.empty()) {
        out[n++] = '.';
        for (char c : ext.substr(0, 3))
            out[n++] = upper(c);
    }
    return std::string(out, n);
}

FcbName to_fcb_name(std::string_view canonical) {
    FcbName fcb;
    fcb.fill(' ');
    size_t dot = canonical.find('.');
    std::string_view name = canonical.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : canonical.substr(dot + 1);
    auto fill = [&fcb](std::string_view part, size_t start, size_t width) {
        for (size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (size_t j = i; j < width; ++j)
                    fcb[start + j] = '?';
                return;
            }
            fcb[start + i] = part[i];
        }
    };
    fill(name, 0, 8);
    fill(ext, 8, 3);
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
    static constexpr std::string_view DEVICES[][2] = {{"CON", "CON"}, {"AUX", "AUX"},  {"COM1", "AUX"},
                                                      {"PRN", "PRN"}, {"LPT1", "PRN"}, {"NUL", "NUL"}};
    std::string_view base = canonical.substr(0, canonical.find('.'));
    for (const auto& [name, device] : DEVICES)
        if (base == name)
            return device;
    return {};
}

}  // namespace lv::dos
