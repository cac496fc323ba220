#pragma once
// One error type for the whole C++ side of the system. DosError values are the MS-DOS
// error numbers, so an INT 21h service turns an error into AX with a cast.
// Result<T> is shaped like C++23's std::expected: `if (!r) return r.error();`, `*r`, `r->x`.
#include <cassert>
#include <cstdint>
#include <utility>
#include <variant>

namespace lv {

enum class DosError : uint16_t {
    None = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    ArenaTrashed = 7,
    NotEnoughMemory = 8,
    InvalidBlock = 9,
    BadEnvironment = 10,
    BadFormat = 11,
    InvalidAccess = 12,
    InvalidData = 13,
    InvalidDrive = 15,
    CurrentDirectory = 16,
    NotSameDevice = 17,
    NoMoreFiles = 18,
    WriteProtect = 19,
    BadUnit = 20,
    NotReady = 21,
    BadCommand = 22,
    Crc = 23,
    BadLength = 24,
    Seek = 25,
    NotDosDisk = 26,
    SectorNotFound = 27,
    OutOfPaper = 28,
    WriteFault = 29,
    ReadFault = 30,
    GeneralFailure = 31,
    SharingViolation = 32,
    LockViolation = 33,
    WrongDisk = 34,
    FcbUnavailable = 35,
    FileExists = 80,
    CannotMake = 82,
    FailOnInt24 = 83,
    DiskFull = 0x70,  // not a DOS number: reported by our own writers, mapped to AccessDenied at INT 21h
};

// The error half of a Result; constructible from a DosError so that `return Error(e)` reads well.
struct Error {
    DosError code;
    constexpr explicit Error(DosError c) : code(c) {}
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(error) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() {
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const {
        assert(has_value());
        return std::get<0>(m_state);
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    DosError error() const {
        assert(!has_value());
        return std::get<1>(m_state).code;
    }
    T value_or(T fallback) const { return has_value() ? value() : fallback; }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(error.code) {}

    bool has_value() const { return m_error == DosError::None; }
    explicit operator bool() const { return has_value(); }
    DosError error() const {
        assert(!has_value());
        return m_error;
    }

private:
    DosError m_error = DosError::None;
};

}  // namespace lv
