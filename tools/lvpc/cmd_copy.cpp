// `lvpc copy -i IMAGE SOURCE... DEST`: copies files into, out of or within an image, keeping
// their dates, times and read-only attribute (all attributes within the image).
#include "platform/dos/dos_name.h"
#include "platform/dos/host_volume.h"
#include "platform/dos/int21.h"
#include "platform/dos/volume.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <tuple>

namespace lv::lvpc {
namespace {
using namespace lv::dos;
namespace fs = std::filesystem;

constexpr const char* USAGE =
    "-i IMAGE [-s] [-o] SOURCE... DEST\n"
    "  Copies files; ::\\PATH (or ::/PATH) is on the image, other paths are host files.\n"
    "  DEST may be a folder, or - for standard output. Dates, times and attributes of files\n"
    "  are kept. *.TXT and ? work in the last name of a source on the image. Host names longer\n"
    "  than 8.3 are cut, and the cut is told.\n"
    "  -s copies folders with everything in them (DEST is made when it is not there).\n"
    "  -o replaces files that are already there (without it they are left alone and the copy\n"
    "     fails). A copy onto its own source, or of a folder into itself, is refused.\n"
    "  DOS's own command: it knows nothing of the extended information (DISKINFO.LV); 'lvpc cp'\n"
    "  goes through the library.";

// The most one INT 21h read or write moves that is whole 4 KB pages.
constexpr size_t PIECE = 61440;
// What one host read or write moves: sixteen INT 21h pieces, so that the host side of a big
// file costs few system calls.
constexpr size_t HOST_PIECE = 16 * PIECE;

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

// Where a copy goes: a file on the image, a host file, or standard output ("-").
bool exists(const std::string& target) {
    if (target == "-")
        return false;
    if (on_image(target))
        return dos_simple(DOS_ATTRIBUTES, image_dos_path(target), 0).ok;
    std::error_code ec;
    return fs::exists(fs::symlink_status(target, ec));
}

// Copies one file to `target` (a full path, or "-" for standard output); an existing target is
// replaced only when `overwrite` is set. Returns an error message, empty when done.
std::string copy_one(const std::string& source, const std::string& target, bool overwrite) {
    bool from_image = on_image(source);
    auto exists_text = [&target] { return target + ": already exists (-o replaces it)"; };
    // On the image the create itself refuses a name that is there (5Bh).
    if (!overwrite && !on_image(target) && exists(target))
        return exists_text();
    // One buffer for every file of the run, never zeroed: zeroing 960 KB would touch every
    // page of it, where a tree of small files only ever uses its first few.
    static const std::unique_ptr<uint8_t[]> storage(new uint8_t[HOST_PIECE]);
    const std::span<uint8_t> buffer(storage.get(), HOST_PIECE);

    // Open the source and learn its stamp and attributes.
    int host_in = -1;
    uint64_t host_size = 0, host_read = 0;  // a host file stops at the size it had when opened
    uint16_t dos_in = 0;
    uint16_t time = 0, date = 0;
    uint8_t attributes = ATTR_ARCHIVE;
    if (from_image) {
        std::string path = image_dos_path(source);
        DosAnswer attr = dos_simple(DOS_ATTRIBUTES, path, 0);
        if (attr.ok && (attr.ax & ATTR_DIRECTORY))
            return source + ": is a folder (-s copies folders)";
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
            bool folder = host_in >= 0 && S_ISDIR(st.st_mode);
            if (host_in >= 0)
                ::close(host_in);
            return source + (folder ? ": is a folder (-s copies folders)" : ": cannot read the host file");
        }
        std::tie(time, date) = dos_stamp_of(st.st_mtime);
        host_size = static_cast<uint64_t>(st.st_size);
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
    // Fills the buffer: from the image in INT 21h pieces up to a short one, from the host in one
    // read.
    auto read_piece = [&](size_t& n) -> bool {
        if (from_image) {
            n = 0;
            while (n < buffer.size()) {
                DosAnswer a = dos_read(dos_in, buffer.data() + n, static_cast<uint16_t>(PIECE));
                if (!a.ok)
                    return false;
                n += a.ax;
                if (a.ax < PIECE)
                    break;
            }
            return true;
        }
        n = 0;
        if (host_read > 0 && host_read >= host_size)
            return true;  // no read just to learn that the end is there
        ssize_t got = ::read(host_in, buffer.data(), buffer.size());
        n = got > 0 ? static_cast<size_t>(got) : 0;
        host_read += n;
        return got >= 0;
    };

    if (on_image(target)) {
        std::string dest = image_dos_path(target);
        DosAnswer h = overwrite ? dos_create(dest, attributes & ATTR_CHANGEABLE)
                                : dos_simple(DOS_CREATE_NEW, dest, 0, attributes & ATTR_CHANGEABLE);
        if (!h.ok) {
            close_source();
            if (!overwrite && h.ax == static_cast<uint16_t>(DosError::FileExists))
                return exists_text();
            return target + ": " + creation_problem(dest, h.ax);
        }
        std::string failure = pump(read_piece, [&](size_t n) -> std::string {
            for (size_t done = 0; done < n;) {
                size_t piece = std::min(PIECE, n - done);
                DosAnswer w = dos_write(h.ax, buffer.data() + done, static_cast<uint16_t>(piece));
                if (!w.ok || w.ax < piece)
                    return w.ok ? std::string("disk full") : target + ": " + dos_error_text(w.ax);
                done += piece;
            }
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

    bool to_stdout = target == "-";
    int out = to_stdout ? STDOUT_FILENO : ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close_source();
        return target + ": cannot write the host file";
    }
    std::string failure = pump(read_piece, [&](size_t n) -> std::string {
        for (size_t done = 0; done < n;) {
            ssize_t put = ::write(out, buffer.data() + done, n - done);
            if (put <= 0)
                return (to_stdout ? std::string("standard output") : target) + ": " + std::strerror(errno);
            done += static_cast<size_t>(put);
        }
        return {};
    });
    close_source();
    if (to_stdout)
        return failure;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = host_time_of(time, date);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::futimens(out, times);
    if (attributes & ATTR_READ_ONLY)
        ::fchmod(out, 0444);
    ::close(out);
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
    return parent.empty() || parent.back() == '/' ? parent + name : parent + "/" + name;
}

bool is_folder(const std::string& arg) {
    return on_image(arg) ? image_folder(image_dos_path(arg)) : fs::is_directory(arg);
}

// One spelling of each place, to tell whether two arguments name the same file: on the image the
// DOS path with "." and ".." worked out and every name in its 8.3 form, on the host the absolute
// path with its links followed.
std::string place_of(const std::string& arg) {
    if (!on_image(arg)) {
        std::error_code ec;
        fs::path p = fs::weakly_canonical(fs::absolute(arg, ec), ec);
        return "host:" + p.lexically_normal().string();
    }
    std::vector<std::string> parts;
    std::string dos = image_dos_path(arg).substr(2);
    size_t at = 0;
    while (at <= dos.size()) {
        size_t cut = dos.find('\\', at);
        std::string part = dos.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
        at = cut == std::string::npos ? dos.size() + 1 : cut + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(canonical_name(part).value_or(part));
    }
    std::string out = "::";
    for (const auto& p : parts)
        out += "\\" + p;
    return parts.empty() ? "::\\" : out;
}

// Whether place `inner` is `outer` or lies below it.
bool within(const std::string& inner, const std::string& outer) {
    if (inner == outer)
        return true;
    std::string prefix = outer;
    char separator = on_image(outer) ? '\\' : '/';
    if (prefix.back() != separator)
        prefix += separator;
    return inner.rfind(prefix, 0) == 0;
}

// The name a file called `name` gets in a folder of the image; empty when it cannot have one.
// A name longer than 8.3 is cut, as DOS cuts it, and the cut is told on stderr.
std::string image_name(const std::string& name, const std::string& shown) {
    auto canonical = canonical_name(name);
    if (!canonical)
        return {};
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (*canonical != upper)
        std::fprintf(stderr, "lvpc copy: %s is stored as %s (names are cut to 8.3)\n", shown.c_str(),
                     canonical->c_str());
    return *canonical;
}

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
std::string copy_tree(const std::string& source, const std::string& dest, bool overwrite) {
    std::string problem = make_folder(dest);
    if (!problem.empty())
        return problem;
    std::vector<std::pair<std::string, bool>> children;  // name, is a folder
    if (on_image(source)) {
        uint16_t error = 0;
        for (const auto& e : dos_find_all(image_dos_path(join(source, "*.*")),
                                          ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_READ_ONLY, &error))
            if (e.name != "." && e.name != "..")
                children.emplace_back(e.name, (e.attributes & ATTR_DIRECTORY) != 0);
    } else {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(source, ec))
            children.emplace_back(entry.path().filename().string(), entry.is_directory());
        std::sort(children.begin(), children.end());
    }
    std::map<std::string, std::string> taken;  // name in dest -> the source that has it
    for (const auto& [name, folder] : children) {
        const std::string from = join(source, name);
        std::string target_name = name;
        if (on_image(dest)) {
            target_name = image_name(name, from);
            if (target_name.empty())
                return from + ": not a valid DOS name";
            auto [it, fresh] = taken.emplace(target_name, from);
            if (!fresh)
                return from + " and " + it->second + " would both be " + join(dest, target_name);
        }
        problem = folder ? copy_tree(from, join(dest, target_name), overwrite)
                         : copy_one(from, join(dest, target_name), overwrite);
        if (!problem.empty())
            return problem;
    }
    return {};
}

// The sources an argument stands for: itself, or on the image the files (and with -s the
// folders) that a wildcard in its last name matches.
std::vector<std::string> expand(const std::string& arg, bool folders, std::string& problem) {
    if (!on_image(arg) || arg.find_first_of("*?") == std::string::npos)
        return {arg};
    std::string path = image_dos_path(arg);
    std::string folder = arg.substr(0, std::max(arg.find_last_of("\\/") + 1, size_t{2}));
    uint16_t error = 0;
    std::vector<std::string> out;
    uint16_t mask = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | (folders ? ATTR_DIRECTORY : 0);
    for (const auto& e : dos_find_all(path, mask, &error))
        if (e.name != "." && e.name != ".." && (folders || !(e.attributes & ATTR_DIRECTORY)))
            out.push_back(folder + e.name);
    if (out.empty())
        problem = arg + ": " + dos_error_text(error ? error : 2);
    return out;
}

struct Job {
    std::string source;
    std::string target;
    bool tree;
};

int run_copy(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {}, {"-s", "-o"});
    if (cl.help)
        return usage("copy", USAGE, true);
    if (!cl.error.empty() || cl.args.size() < 2 || cl.image.empty())
        return usage("copy", USAGE, false);
    std::vector<std::string> arguments(cl.args.begin(), cl.args.end() - 1);
    const std::string& dest = cl.args.back();
    bool any_image = on_image(dest);
    for (const auto& s : arguments)
        any_image |= on_image(s);
    if (!any_image)
        return fail("copy", "neither side is on the image (use ::\\PATH)");
    bool to_stdout = dest == "-";
    std::string error;
    bool writes_image = on_image(dest);
    auto drive = ImageDrive::open(cl.image, writes_image ? ImageDrive::Mode::ReadWrite : ImageDrive::Mode::ReadOnly,
                                  error);
    if (!drive)
        return fail("copy", error);
    bool recursive = cl.flags.count("-s") > 0;
    bool overwrite = cl.flags.count("-o") > 0;
    int result = EXIT_DONE;
    std::vector<std::string> sources;
    for (const auto& a : arguments) {
        std::string problem;
        for (auto& s : expand(a, recursive, problem))
            sources.push_back(std::move(s));
        if (!problem.empty())
            result = fail("copy", problem);
    }
    if (sources.empty())
        return result;
    bool dest_is_folder = !to_stdout && is_folder(dest);
    if (sources.size() > 1 && !dest_is_folder && !to_stdout)
        return fail("copy", dest + ": not a folder (several files go into a folder)");

    // Every source's target is worked out before anything is written, so that a copy onto its
    // own source, a folder into itself or two sources onto one name are refused whole.
    std::vector<Job> jobs;
    std::map<std::string, std::string> taken;  // target place -> the source that goes there
    for (const auto& source : sources) {
        bool tree = recursive && is_folder(source);
        if (to_stdout && (tree || !on_image(source)))
            return fail("copy", source + ": only files of the image go to standard output (-)");
        std::string target = dest;
        if (dest_is_folder) {
            std::string name = last_name(on_image(source) ? image_dos_path(source) : source);
            if (writes_image) {
                name = image_name(name, source);
                if (name.empty())
                    return fail("copy", source + ": not a valid DOS name");
            }
            target = join(dest, name);
        }
        if (to_stdout) {
            jobs.push_back({source, target, false});
            continue;
        }
        std::string from = place_of(source), to = place_of(target);
        if (from == to)
            return fail("copy", source + ": cannot copy " + (tree ? "a folder" : "a file") + " onto itself");
        if (tree && within(to, from))
            return fail("copy", source + ": cannot copy a folder into itself (" + target + ")");
        auto [it, fresh] = taken.emplace(to, source);
        if (!fresh)
            return fail("copy", source + " and " + it->second + " would both be " + target);
        jobs.push_back({source, target, tree});
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        std::string problem = job.tree ? copy_tree(job.source, job.target, overwrite)
                                       : copy_one(job.source, job.target, overwrite);
        if (problem.empty())
            continue;
        result = fail("copy", problem);
        if (root_is_full(problem) && i + 1 < jobs.size()) {
            // Said once: the rest would only say it again.
            fail("copy", std::to_string(jobs.size() - i - 1) + " more not copied");
            break;
        }
    }
    return result;
}

const Subcommand reg{"copy", "copy files into, out of or within a disk image", run_copy};

}  // namespace
}  // namespace lv::lvpc
