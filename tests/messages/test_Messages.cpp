/*
 * Checks that say() pieces, written at or below a MessageScope's level, reach that scope's
 * MessageCollector as whole lines, each tagged with its level. It also checks that heard() reports
 * whether a level would be produced, that nested scopes hand over in order, and that each thread
 * keeps its own receiver. Text with no final newline is delivered when the scope ends or when an
 * inner scope takes over.
 */
#include "messages/Messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::pair<MessageLevel, std::string>>;

// Flattens the collected messages into (level, line) pairs so the whole sequence can be compared
// with one EXPECT_EQ.
Lines linesOf(const MessageCollector& collector) {
    Lines lines;
    for (const MessageCollector::Message& message : collector.messages)
        lines.emplace_back(message.level, message.line);
    return lines;
}

TEST(Messages, PiecesMakeWholeLinesUpToTheScopesLevel) {
    MessageCollector collector;
    {
        const MessageScope scope(collector, MessageLevel::info);
        EXPECT_TRUE(heard(MessageLevel::info));
        EXPECT_FALSE(heard(MessageLevel::detail));
        // The three info pieces join into one line: "S0 = [" + "  1.50 " + " -2.00 " + "]", since
        // %6.2f pads each value to six characters.
        say(MessageLevel::info, "S0 = [");
        for (double value : {1.5, -2.0})
            say(MessageLevel::info, "%6.2f ", value);
        say(MessageLevel::info, "]\n");
        say(MessageLevel::detail, "a monitor line\n"); // more detailed than asked: never produced
        // One call with three newlines gives three warning lines, the last one empty.
        say(MessageLevel::warning, "two\nlines\n\n");
        say(MessageLevel::error, "unfinished"); // delivered when the scope ends
    }
    const Lines expected = {{MessageLevel::info, "S0 = [  1.50  -2.00 ]"},
                            {MessageLevel::warning, "two"},
                            {MessageLevel::warning, "lines"},
                            {MessageLevel::warning, ""},
                            {MessageLevel::error, "unfinished"}};
    EXPECT_EQ(linesOf(collector), expected);
    // A text longer than the formatting buffer comes through whole.
    const std::string longText(5000, 'x');
    MessageCollector longOne;
    {
        const MessageScope scope(longOne, MessageLevel::detail);
        say(MessageLevel::detail, "%s\n", longText.c_str());
    }
    EXPECT_EQ(longOne.text(), longText + "\n");
}

TEST(Messages, ScopesNestAndEachThreadHasItsOwnReceiver) {
    // No scope is open on this thread yet, so even errors go nowhere.
    EXPECT_FALSE(heard(MessageLevel::error)); // no receiver: nothing is produced
    say(MessageLevel::error, "lost\n");
    MessageCollector outer, inner, other;
    {
        const MessageScope outerScope(outer, MessageLevel::detail);
        say(MessageLevel::info, "outer ");
        {
            // The outer line, unfinished, is delivered before the inner receiver takes over.
            const MessageScope innerScope(inner, MessageLevel::error);
            say(MessageLevel::warning, "not asked for\n");
            say(MessageLevel::error, "inner\n");
            // The new thread starts with no receiver of its own, so its line goes to other and
            // never to inner or outer.
            std::thread([&] {
                const MessageScope threadScope(other, MessageLevel::detail);
                say(MessageLevel::detail, "on another thread\n");
            }).join();
        }
        say(MessageLevel::detail, "outer again\n");
    }
    EXPECT_EQ(outer.text(), "outer \nouter again\n");
    EXPECT_EQ(inner.text(), "inner\n");
    EXPECT_EQ(other.text(), "on another thread\n");
    // Once both scopes have ended, no receiver is left on this thread.
    EXPECT_FALSE(heard(MessageLevel::error));
}

} // namespace
