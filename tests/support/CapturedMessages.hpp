#pragma once

#include "messages/Messages.hpp"

#include <memory>
#include <optional>
#include <string>

// What the computations of the calling thread say on the message channel, at every level, between captureMessages and
// capturedMessages: the lines, each ended by a newline (a line left unfinished too).
struct MessageCapture {
    MessageCollector collector;
    std::optional<MessageScope> scope;
};

inline std::unique_ptr<MessageCapture>& currentMessageCapture() {
    static thread_local std::unique_ptr<MessageCapture> capture;
    return capture;
}

inline void captureMessages() {
    currentMessageCapture().reset();
    currentMessageCapture() = std::make_unique<MessageCapture>();
    currentMessageCapture()->scope.emplace(currentMessageCapture()->collector, MessageLevel::detail);
}

inline std::string capturedMessages() {
    const std::unique_ptr<MessageCapture> capture = std::move(currentMessageCapture());
    if (!capture)
        return {};
    capture->scope.reset();
    return capture->collector.text();
}
