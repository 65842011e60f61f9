#pragma once

#include <exception>

// Error of the problem, dynamics, control and propagation layers. Creating one says its message on the message channel
// (at the detail level), so that a failure deep inside a solve is visible even when the caller swallows the exception.
class LtException : public std::exception {
public:
    explicit LtException(const char* text);

    const char* what() const noexcept override { return message; }

    char message[1024];

    // While one exists on a thread, errors created on that thread are not said: for searches whose trial points
    // are expected to fail now and then and whose outcome is reported on its own.
    class Silence {
    public:
        Silence();
        ~Silence();
        Silence(const Silence&) = delete;
        Silence& operator=(const Silence&) = delete;

    private:
        bool previous_;
    };
};
