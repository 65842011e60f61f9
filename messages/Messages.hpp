#pragma once

#include <string>
#include <vector>

// The one channel of the core's text: progress, diagnostics, warnings and errors that a computation reports along the
// way. The core never prints: the caller installs a receiver for its thread, with the most detailed level it wants,
// and only those messages are produced at all (a computation without a receiver produces none). The text is the
// system's own; a line written in pieces reaches the receiver whole.
enum class MessageLevel {
    fatal,   // nothing could be done at all (a problem file that could not be read)
    error,   // a failure, also of one attempt among several
    warning, // a result that holds with a reservation
    info,    // the progress of a solve: stages, strategies, outcomes
    detail,  // the solvers' monitors and diagnostics, an error's text when it is made
};

// Takes the messages of the computations of the thread it is installed on, one complete line each (no newline).
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual void receive(MessageLevel level, const std::string& line) = 0;
};

// Keeps the messages in memory, for a caller that hands them on later (once it holds a lock, or after a test).
class MessageCollector final : public MessageReceiver {
public:
    struct Message {
        MessageLevel level;
        std::string line;
    };
    void receive(MessageLevel level, const std::string& line) override { messages.push_back({level, line}); }
    // The lines received, each followed by a newline.
    std::string text() const;

    std::vector<Message> messages;
};

// Installs a receiver for the calling thread while it exists, taking the messages up to `mostDetailed`; the previous
// receiver is restored after, and a line left unfinished is delivered first.
class MessageScope {
public:
    MessageScope(MessageReceiver& receiver, MessageLevel mostDetailed);
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

private:
    MessageReceiver* previousReceiver_;
    MessageLevel previousLevel_;
};

// Whether a message of the level would be received on this thread: a caller can skip preparing what it would say.
bool heard(MessageLevel level);

// Says printf-formatted text at the level to the receiver of this thread; nothing without one or above its level.
// Text is cut into lines at its newlines; the rest waits for the next text of the thread to complete it.
void say(MessageLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
