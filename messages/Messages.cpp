/*
 * Routes formatted text to a per-thread receiver and reassembles lines written in pieces. All
 * state is thread_local: the receiver, the most detailed level, and a pending partial line with
 * the level of its first piece. say formats the text, cuts it at newlines and delivers each
 * completed line. MessageScope flushes the pending piece before it swaps receivers in or out, so a
 * partial line reaches the receiver it was written under.
 */
#include "messages/Messages.hpp"

#include <cstdarg>
#include <cstdio>

namespace {

thread_local MessageReceiver* receiver = nullptr;
thread_local MessageLevel mostDetailed = MessageLevel::fatal;
// The start of a line not yet ended, and the level of its first piece.
thread_local std::string pending;
thread_local MessageLevel pendingLevel = MessageLevel::fatal;

void deliverPending() {
    if (!pending.empty() && receiver)
        receiver->receive(pendingLevel, pending);
    pending.clear();
}

} // namespace

std::string MessageCollector::text() const {
    std::string all;
    for (const Message& message : messages)
        all += message.line + "\n";
    return all;
}

MessageScope::MessageScope(MessageReceiver& newReceiver, MessageLevel level)
    : previousReceiver_(receiver), previousLevel_(mostDetailed) {
    deliverPending();
    receiver = &newReceiver;
    mostDetailed = level;
}

MessageScope::~MessageScope() {
    deliverPending();
    receiver = previousReceiver_;
    mostDetailed = previousLevel_;
}

bool heard(MessageLevel level) {
    return receiver && level <= mostDetailed;
}

void say(MessageLevel level, const char* format, ...) {
    if (!heard(level))
        return;
    char buffer[1024];
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    std::string text;
    if (length < 0)
        return;
    // vsnprintf returns the full length the text needs; a length at or above the buffer size means
    // the text was cut, so it is formatted again.
    if (static_cast<size_t>(length) < sizeof buffer) {
        text.assign(buffer, static_cast<size_t>(length));
    } else {
        // A longer text is formatted again into storage of its size.
        text.resize(static_cast<size_t>(length) + 1);
        va_start(arguments, format);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        va_end(arguments);
        text.resize(static_cast<size_t>(length));
    }
    if (pending.empty())
        pendingLevel = level;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        pending.append(text, start, end - start);
        receiver->receive(pendingLevel, pending);
        pending.clear();
        // The text after this newline starts a new line, which takes this call's level.
        pendingLevel = level;
        start = end + 1;
    }
    pending.append(text, start, std::string::npos);
}
