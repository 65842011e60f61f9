#pragma once

#include <cstdio>
#include <string>

// A text file that is written completely or not at all, with numbers in the C locale.
//
// The text goes to a temporary file beside the destination (named "<destination>.partial-<pid>-<n>", the destination's
// name cut short when that would pass the system's limit of a file name), which replaces the destination only when
// every write, the flush and the close succeeded; otherwise it is removed and an earlier file of that name stays as it
// was. A destination that exists and is not a regular file (a symbolic link, a pipe, a device, a directory) is
// refused without being opened: writing through a link would change a file elsewhere, and opening a pipe would wait
// for a reader. The rename replaces whatever is at the name then, never what a link there points to.
//
// Numbers are formatted in the C locale whatever the locale of the process (a script may have set one with a
// decimal comma), so that the files read back the same everywhere.
class TextOutputFile {
public:
    // Opens the file for writing; see isOpen. An empty path and a path holding a NUL character are refused.
    explicit TextOutputFile(const std::string& path);
    // Discards the text when commit was not called or failed.
    ~TextOutputFile();
    TextOutputFile(const TextOutputFile&) = delete;
    TextOutputFile& operator=(const TextOutputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }

    // Why the file could not be opened, or the last commit failed: the system's text of the error ("Read-only file
    // system"), or a text of its own for a name refused; empty when nothing failed.
    const std::string& fault() const { return fault_; }

    // Why no file could be written at `path`, found without opening it: an existing destination that is not a regular
    // file is refused, otherwise a temporary file is created beside it and removed again. Empty when one could.
    static std::string creationFault(const std::string& path);

    // printf-style output in the C locale. A failure is remembered for commit; nothing happens on a closed file.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Closes the file and puts it in place. False when the file was never open or any write, the close or the
    // replacement failed; nothing is left behind then. Called once.
    bool commit();

private:
    void open(const std::string& path);
    void fail(int error);

    std::string destination_;
    std::string temporaryPath_; // empty once nothing is to be removed (not open, or committed)
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::string fault_;
};
