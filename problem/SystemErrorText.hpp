#pragma once

#include <string>

// The system's text for an errno value ("Read-only file system"), safe to call from several threads at once (unlike
// strerror).
std::string systemErrorText(int code);
