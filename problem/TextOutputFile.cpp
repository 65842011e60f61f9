#include "problem/TextOutputFile.hpp"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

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
    if (!path.empty() && path.find('\0') == std::string::npos)
        open(path);
}

TextOutputFile::~TextOutputFile() {
    if (file_)
        std::fclose(file_);
    if (!temporaryPath_.empty())
        std::remove(temporaryPath_.c_str());
}

void TextOutputFile::open(const std::string& path) {
    destination_ = path;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* target = realpath(path.c_str(), nullptr)) {
            destination_ = target;
            std::free(target);
        }
    }
    const bool exists = stat(destination_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // NOTE: renaming onto a device would replace the device node itself (root may do that in /dev).
        file_ = std::fopen(destination_.c_str(), "w");
        return;
    }

    static std::atomic<unsigned> counter{0};
    const std::string prefix = destination_ + ".partial-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        const std::string name = prefix + std::to_string(counter++);
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        temporaryPath_ = name;
        // A replaced file keeps its permissions.
        if (exists)
            fchmod(descriptor, info.st_mode & permissionBits);
        file_ = fdopen(descriptor, "w");
        if (!file_)
            ::close(descriptor);
        return;
    }
}

void TextOutputFile::print(const char* format, ...) {
    // After a failure the rest of the text is lost anyway.
    if (!file_ || failed_)
        return;
    const CLocaleScope cLocaleScope;
    std::va_list arguments;
    va_start(arguments, format);
    if (std::vfprintf(file_, format, arguments) < 0)
        failed_ = true;
    va_end(arguments);
}

bool TextOutputFile::commit() {
    if (!file_)
        return false;
    bool written = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    if (!temporaryPath_.empty()) {
        written = written && std::rename(temporaryPath_.c_str(), destination_.c_str()) == 0;
        if (!written)
            std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
    return written;
}
