#pragma once
// The environment block our printer drivers store for a port (SetEnvironment) and read back
// when a DC is made. 40 bytes, little-endian, read and written field by field:
//
// | offset | width    | field       | meaning                                              |
// |--------|----------|-------------|------------------------------------------------------|
// | 0      | 32 bytes | device      | device name, zero-terminated (the block's owner)     |
// | 32     | 16 bits  | orientation | 0 portrait, 1 landscape                              |
// | 34     | 16 bits  | reserved    | 0; with the orientation, the 4 bytes whose set bits  |
// |        |          |             | are odd exactly in landscape                         |
// | 36     | 16 bits  | paper       | 0 Letter, 1 A4                                       |
// | 38     | 16 bits  | quality     | 0 draft, 1 near-letter quality (dot-matrix only)     |
#include <cstddef>
#include <cstdint>

namespace lv::printers {

inline constexpr size_t ENV_DEVICE = 0;
inline constexpr size_t ENV_DEVICE_SIZE = 32;
inline constexpr size_t ENV_ORIENTATION = 32;
inline constexpr size_t ENV_RESERVED = 34;
inline constexpr size_t ENV_PAPER = 36;
inline constexpr size_t ENV_QUALITY = 38;
inline constexpr size_t ENV_SIZE = 40;

inline constexpr uint16_t ORIENTATION_PORTRAIT = 0;
inline constexpr uint16_t ORIENTATION_LANDSCAPE = 1;
inline constexpr uint16_t PAPER_LETTER = 0;
inline constexpr uint16_t PAPER_A4 = 1;
inline constexpr uint16_t QUALITY_DRAFT = 0;
inline constexpr uint16_t QUALITY_NLQ = 1;

}  // namespace lv::printers
