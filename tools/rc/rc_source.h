#pragma once
// The resource source format (.lvr files): plain text, one statement per line.
//
//   # a comment runs to the end of the line (outside quotes)
//   define NAME VALUE            a name for a number, usable wherever a number is (names
//                                are global; redefining one with another value is a fault)
//   include "PATH"               compiles another source here (e.g. shared definitions)
//
//   strings                      string table entries: ID "text" (adjacent texts join)
//       28001 "Lorvane"
//   end
//
//   dialog ID                    a dialog template
//       style VALUE              VALUE: numbers or defined names joined by |
//       at X Y CX CY
//       menu ID                  optional: an integer id or a "NAME"
//       class "NAME"             optional
//       caption "TEXT"
//       control CLASS ID "TEXT" at X Y CX CY [style VALUE] [extra BYTE...]
//                                CLASS: button edit static listbox scrollbar, or "ClassName"
//   end
//
//   icon ID [hotspot X Y] [scale N]   a 64 x 64 monochrome icon drawn as rows between bars:
//       |   ####   |             ' ' background shows, '#' black, '.' white, '~' inverted;
//   end                          shorter rows and missing rows show the background;
//                                scale N draws every character as N x N pixels
//
//   data TYPE ID [declared N] [file "PATH"]   custom data; TYPE is a number, a "NAME" or one
//       byte 0 1 2               of bitmap icon menu dialog string rcdata; items:
//       word 41                  byte/word/dword VALUE...   little-endian numbers
//       text "CLIPBRD.EXE"       the characters, no terminator
//       cstr "x"   pstr "x"      zero-terminated / with a length byte before
//       file "PATH"              the bytes of a file (e.g. made by a build-time generator)
//       sized ... end            a 16-bit size word counting itself and the items inside
//   end                          `declared N` makes the table length at least N bytes.
//
// PATH may hold $(NAME), replaced by a definition given to the compiler (-D NAME=VALUE);
// a relative PATH is taken from the folder of the source file.
#include <filesystem>
#include <map>
#include <string>

#include "tools/rc/rc_model.h"

namespace lv::rc {

struct SourceError {
    std::string message;  // "file:line: what is wrong"
};

class SourceCompiler {
public:
    explicit SourceCompiler(std::map<std::string, std::string> variables = {}) : m_variables(std::move(variables)) {}

    // Compiles one source text into `module`'s resources. `origin` names it in messages and
    // gives the folder for relative paths. Returns false and sets error() on the first fault.
    bool compile(const std::string& text, const std::filesystem::path& origin, RcModule& module);
    bool compile_file(const std::filesystem::path& path, RcModule& module);
    // Adds the string table resources (type 6) for every string compiled so far; call once,
    // after the last source.
    bool finish(RcModule& module);

    const SourceError& error() const { return m_error; }

private:
    struct Impl;
    friend struct Impl;
    std::map<std::string, std::string> m_variables;
    std::map<std::string, uint32_t> m_defines;
    std::map<uint16_t, std::pair<std::string, std::string>> m_strings;  // id -> text, origin
    SourceError m_error;
};

}  // namespace lv::rc
