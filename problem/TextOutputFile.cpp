#include "problem/TextOutputFile.hpp"

#include "problem/SystemErrorText.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fresh temporary names tried before giving up: a name is taken only by a leftover of a killed process.
constexpr int temporaryNameAttempts = 100;
// Permissions of a new file before the umask, as std::fopen gives them.
constexpr mode_t newFileMode = 0666;
constexpr mode_t permissionBits = 07777;
// Longest name of one file of a folder, bytes, on the file systems Linux mounts.
constexpr std::size_t longestFileName = NAME_MAX;

// The path of a temporary file beside `destination`, ending in `suffix`: the destination's own name is cut (at a
// character boundary of UTF-8) so that the whole name stays within the system's limit.
std::string temporaryName(const std::string& destination, const std::string& suffix) {
    const std::size_t slash = destination.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t nameLength = destination.size() - nameStart;
    if (nameLength + suffix.size() > longestFileName) {
        nameLength = suffix.size() < longestFileName ? longestFileName - suffix.size() : 0;
        while (nameLength > 0 && (static_cast<unsigned char>(destination[nameStart + nameLength]) & 0xC0) == 0x80)
            --nameLength;
    }
    return destination.substr(0, nameStart + nameLength) + suffix;
}

// Why a destination of this kind is refused: only a regular file is replaced.
std::string notRegularFault(mode_t mode) {
    if (S_ISDIR(mode))
        return systemErrorText(EISDIR);
    const char* kind = S_ISLNK(mode)                    ? "a symbolic link"
                       : S_ISFIFO(mode)                 ? "a pipe (FIFO)"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "a socket";
    return std::string("it is ") + kind + ", not a regular file";
}

// Null when the C library cannot make one, in which case the process locale stays in force.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

// The C locale is the calling thread's for the lifetime of the object; other threads keep theirs.
class CLocaleScope {
public:
    CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : locale_t{}) {}
    ~CLocaleScope() {
        if (previous_)
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

} // namespace

TextOutputFile::TextOutputFile(const std::string& path) {
    if (path.empty())
        fault_ = "no file name";
    else if (path.find('\0') != std::string::npos)
        fault_ = "the name holds a NUL character";
    else
        open(path);
}

std::string TextOutputFile::creationFault(const std::string& path) {
    const TextOutputFile probe(path);
    return probe.fault();
}

void TextOutputFile::fail(int error) {
    if (fault_.empty())
        fault_ = systemErrorText(error);
}

TextOutputFile::~TextOutputFile() {
    if (file_)
        std::fclose(file_);
    if (!temporaryPath_.empty())
        std::remove(temporaryPath_.c_str());
}

void TextOutputFile::open(const std::string& path) {
    // The temporary name is cut to fit; the destination's own must fit.
    const std::size_t slash = path.rfind('/');
    if (path.size() - (slash == std::string::npos ? 0 : slash + 1) > longestFileName) {
        fail(ENAMETOOLONG);
        return;
    }
    destination_ = path;
    struct stat info;
    const bool exists = lstat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        fault_ = notRegularFault(info.st_mode);
        return;
    }

    static std::atomic<unsigned> counter{0};
    const std::string suffix = ".partial-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        const std::string name = temporaryName(destination_, suffix + std::to_string(counter++));
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            fail(errno);
            return;
        }
        temporaryPath_ = name;
        // A replaced file keeps its permissions.
        if (exists)
            fchmod(descriptor, info.st_mode & permissionBits);
        file_ = fdopen(descriptor, "w");
        if (!file_) {
            fail(errno);
            ::close(descriptor);
            std::remove(name.c_str());
            temporaryPath_.clear();
        }
        return;
    }
    fault_ = "no free temporary name beside it";
}

void TextOutputFile::print(const char* format, ...) {
    // After a failure the rest of the text is lost anyway.
    if (!file_ || failed_)
        return;
    const CLocaleScope cLocaleScope;
    std::va_list arguments;
    va_start(arguments, format);
    if (std::vfprintf(file_, format, arguments) < 0) {
        failed_ = true;
        fail(errno);
    }
    va_end(arguments);
}

bool TextOutputFile::commit() {
    if (!file_) {
        if (fault_.empty())
            fault_ = "the file was not open";
        return false;
    }
    bool written = !failed_;
    if (written && (std::fflush(file_) != 0 || std::ferror(file_))) {
        fail(errno);
        written = false;
    }
    if (std::fclose(file_) != 0 && written) {
        fail(errno);
        written = false;
    }
    file_ = nullptr;
    if (written && std::rename(temporaryPath_.c_str(), destination_.c_str()) != 0) {
        fail(errno);
        written = false;
    }
    if (!written)
        std::remove(temporaryPath_.c_str());
    temporaryPath_.clear();
    return written;
}
