// `lvpc copy -i IMAGE SOURCE... DEST`: copies files into, out of or within an image, keeping
// their dates, times and read-only attribute (all attributes within the image).
#include "platform/dos/dos_name.h"
#include "platform/dos/host_volume.h"
#include "platform/dos/int21.h"
#include "platform/dos/volume.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <cerrno>
#include <cstring>
#include <tuple>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lv::lvpc {
namespace {
using namespace lv::dos;
namespace fs = std::filesystem;

constexpr const char* USAGE =
    "-i IMAGE [-s] SOURCE... DEST\n"
    "  Copies files; ::\\PATH (or ::/PATH) is on the image, other paths are host files.\n"
    "  DEST may be a folder. Dates, times and attributes of files are kept.\n"
    "  -s copies folders with everything in them (DEST is made when it is not there).";

constexpr size_t PIECE = 32768;

std::string last_name(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool image_folder(const std::string& dos_path) {
    if (dos_path.size() <= 3)
        return true;
    std::string p = dos_path;
    if (p.back() == '\\')
        p.pop_back();
    DosAnswer a = dos_simple(DOS_ATTRIBUTES, p, 0);
    return a.ok && (a.ax & ATTR_DIRECTORY);
}

// Copies one file; returns an error message, empty when done.
std::string copy_one(const std::string& source, const std::string& dest_arg, bool dest_is_folder) {
    bool from_image = on_image(source);
    bool to_image = on_image(dest_arg);
    std::string name = last_name(from_image ? image_dos_path(source) : source);
    std::vector<uint8_t> buffer(PIECE);

    // Open the source and learn its stamp and attributes.
    int host_in = -1;
    uint16_t dos_in = 0;
    uint16_t time = 0, date = 0;
    uint8_t attributes = ATTR_ARCHIVE;
    if (from_image) {
        std::string path = image_dos_path(source);
        DosAnswer attr = dos_simple(DOS_ATTRIBUTES, path, 0);
        if (attr.ok && (attr.ax & ATTR_DIRECTORY))
            return source + ": is a folder";
        DosAnswer h = dos_open(path, 0);
        if (!h.ok)
            return source + ": " + dos_error_text(h.ax);
        dos_in = h.ax;
        attributes = attr.ok ? static_cast<uint8_t>(attr.ax) : ATTR_ARCHIVE;
        dos_get_datetime(dos_in, time, date);
    } else {
        host_in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (host_in < 0 || ::fstat(host_in, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (host_in >= 0)
                ::close(host_in);
            return source + ": cannot read the host file";
        }
        std::tie(time, date) = dos_stamp_of(st.st_mtime);
        if (!(st.st_mode & S_IWUSR))
            attributes |= ATTR_READ_ONLY;
    }
    auto close_source = [&] {
        if (from_image)
            dos_close(dos_in);
        else
            ::close(host_in);
    };
    // Moves pieces from read_piece to write_piece until the end; the first problem ends it.
    auto pump = [&](auto&& read, auto&& write_piece) -> std::string {
        for (;;) {
            size_t n = 0;
            if (!read(n))
                return source + ": read failed";
            if (n == 0)
                return {};
            std::string problem = write_piece(n);
            if (!problem.empty())
                return problem;
        }
    };
    auto read_piece = [&](size_t& n) -> bool {
        if (from_image) {
            DosAnswer a = dos_read(dos_in, buffer.data(), static_cast<uint16_t>(buffer.size()));
            n = a.ok ? a.ax : 0;
            return a.ok;
        }
        ssize_t got = ::read(host_in, buffer.data(), buffer.size());
        n = got > 0 ? static_cast<size_t>(got) : 0;
        return got >= 0;
    };

    if (to_image) {
        std::string dest = image_dos_path(dest_arg);
        if (dest_is_folder) {
            auto canonical = canonical_name(name);
            if (!canonical) {
                close_source();
                return name + ": not a valid DOS name";
            }
            dest = (dest.back() == '\\' ? dest : dest + "\\") + *canonical;
        }
        DosAnswer h = dos_create(dest, attributes & ATTR_CHANGEABLE);
        if (!h.ok) {
            close_source();
            return dest_arg + ": " + dos_error_text(h.ax);
        }
        std::string failure = pump(read_piece, [&](size_t n) -> std::string {
            DosAnswer w = dos_write(h.ax, buffer.data(), static_cast<uint16_t>(n));
            if (!w.ok || w.ax < n)
                return w.ok ? std::string("disk full") : dest_arg + ": " + dos_error_text(w.ax);
            return {};
        });
        dos_set_datetime(h.ax, time, date);
        dos_close(h.ax);
        close_source();
        if (!failure.empty()) {
            dos_simple(DOS_ATTRIBUTES, dest, 1, 0);
            dos_simple(DOS_DELETE, dest);
        }
        return failure;
    }

    fs::path dest = dest_arg;
    if (dest_is_folder)
        dest /= name;
    int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close_source();
        return dest.string() + ": cannot write the host file";
    }
    std::string failure = pump(read_piece, [&](size_t n) -> std::string {
        if (::write(out, buffer.data(), n) != static_cast<ssize_t>(n))
            return dest.string() + ": " + std::strerror(errno);
        return {};
    });
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = host_time_of(time, date);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::futimens(out, times);
    if (attributes & ATTR_READ_ONLY)
        ::fchmod(out, 0444);
    ::close(out);
    close_source();
    return failure;
}

// `parent` joined with one more name, on the image or on the host.
std::string join(const std::string& parent, const std::string& name) {
    if (on_image(parent)) {
        std::string p = parent;
        while (p.size() > 2 && (p.back() == '\\' || p.back() == '/'))
            p.pop_back();
        return p + "\\" + name;
    }
    return (fs::path(parent) / name).string();
}

bool is_folder(const std::string& arg) { return on_image(arg) ? image_folder(image_dos_path(arg)) : fs::is_directory(arg); }

std::string make_folder(const std::string& arg) {
    if (is_folder(arg))
        return {};
    if (on_image(arg)) {
        DosAnswer made = dos_simple(DOS_MAKE_DIR, image_dos_path(arg));
        return made.ok ? std::string() : arg + ": " + dos_error_text(made.ax);
    }
    std::error_code ec;
    fs::create_directory(arg, ec);
    return ec ? arg + ": " + ec.message() : std::string();
}

// Copies folder `source` with everything below it to folder `dest` (made when missing);
// returns the first problem, empty when done.
std::string copy_tree(const std::string& source, const std::string& dest) {
    std::string problem = make_folder(dest);
    if (!problem.empty())
        return problem;
    std::vector<std::pair<std::string, bool>> children;  // name, is a folder
    if (on_image(source)) {
        uint16_t error = 0;
        for (const auto& e : dos_find_all(image_dos_path(join(source, "*.*")), ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_READ_ONLY, &error))
            if (e.name != "." && e.name != "..")
                children.emplace_back(e.name, (e.attributes & ATTR_DIRECTORY) != 0);
    } else {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(source, ec))
            children.emplace_back(entry.path().filename().string(), entry.is_directory());
    }
    for (const auto& [name, folder] : children) {
        std::string target_name = name;
        if (on_image(dest)) {
            auto canonical = canonical_name(name);
            if (!canonical)
                return join(source, name) + ": not a valid DOS name";
            target_name = *canonical;
        }
        problem = folder ? copy_tree(join(source, name), join(dest, target_name))
                         : copy_one(join(source, name), join(dest, target_name), false);
        if (!problem.empty())
            return problem;
    }
    return {};
}

int run_copy(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {}, {"-s"});
    if (cl.help)
        return usage("copy", USAGE, true);
    if (!cl.error.empty() || cl.args.size() < 2)
        return usage("copy", USAGE, false);
    std::vector<std::string> sources(cl.args.begin(), cl.args.end() - 1);
    const std::string& dest = cl.args.back();
    bool any_image = on_image(dest);
    for (const auto& s : sources)
        any_image |= on_image(s);
    if (!any_image)
        return fail("copy", "neither side is on the image (use ::\\PATH)");
    std::string error;
    bool writes_image = on_image(dest);
    auto drive = ImageDrive::open(cl.image, writes_image ? ImageDrive::Mode::ReadWrite : ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("copy", error);
    bool dest_is_folder = is_folder(dest);
    if (sources.size() > 1 && !dest_is_folder)
        return fail("copy", dest + ": not a folder");
    bool recursive = cl.flags.count("-s") > 0;
    int result = EXIT_DONE;
    for (const auto& source : sources) {
        if (recursive && is_folder(source)) {
            std::string into = dest_is_folder ? join(dest, last_name(on_image(source) ? image_dos_path(source) : source))
                                              : dest;
            if (sources.size() == 1 && !dest_is_folder)
                into = dest;
            std::string problem = copy_tree(source, into);
            if (!problem.empty())
                result = fail("copy", problem);
            continue;
        }
        std::string problem = copy_one(source, dest, dest_is_folder);
        if (!problem.empty())
            result = fail("copy", problem);
    }
    return result;
}

const Subcommand reg{"copy", "copy files into, out of or within a disk image", run_copy};

}  // namespace
}  // namespace lv::lvpc
