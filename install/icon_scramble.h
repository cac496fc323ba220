#pragma once
// The scrambling of the icon-set files (LOW.RES, MEDIUM.RES, HIGH.RES): each payload byte is
// stored with a value added modulo 256 that depends only on its position: its index inside a
// block of one icon's size, the block's number and a fixed offset. The installer subtracts it;
// the distribution disk maker adds it. Both use these two functions and nothing else.
#include "platform/ne_layout.h"

#include <cstdint>

namespace lv::install {

inline constexpr uint32_t ICON_SCRAMBLE_BLOCK = ne::ICON_RESOURCE_SIZE;
inline constexpr uint8_t ICON_SCRAMBLE_OFFSET = 0x5B;

inline uint8_t icon_scramble_value(uint32_t index) {
    uint32_t within = index % ICON_SCRAMBLE_BLOCK;
    uint32_t block = index / ICON_SCRAMBLE_BLOCK;
    return static_cast<uint8_t>(within * 7 + (within >> 5) + block * 29 + ICON_SCRAMBLE_OFFSET);
}
inline uint8_t scramble_icon_byte(uint8_t plain, uint32_t index) {
    return static_cast<uint8_t>(plain + icon_scramble_value(index));
}
inline uint8_t descramble_icon_byte(uint8_t stored, uint32_t index) {
    return static_cast<uint8_t>(stored - icon_scramble_value(index));
}

}  // namespace lv::install
