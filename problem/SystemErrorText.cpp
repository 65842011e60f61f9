#include "problem/SystemErrorText.hpp"

#include <cstring>

namespace {

// strerror_r comes in two forms: the GNU one returns the text, which may or may not be in the buffer; the POSIX one
// fills the buffer and returns 0.
[[maybe_unused]] const char* errorText(const char* text, const char*) {
    return text;
}
[[maybe_unused]] const char* errorText(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}

} // namespace

std::string systemErrorText(int code) {
    char buffer[256] = {};
    return errorText(strerror_r(code, buffer, sizeof buffer), buffer);
}
