// The stop signals on Linux: a signal to the process, taken by whichever
// thread, wakes the pipe and is named by take(); the handling a signal had
// comes back when the owner goes.
#include "platform/stop_signals.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os_error.hpp"
#include "support/eventually.hpp"

namespace zelto::platform {
namespace {

// The names taken until `count` came, waiting on the pipe within the shared bound in all.
std::vector<std::string> take_until(StopSignals& signals, std::size_t count) {
    std::vector<std::string> names;
    const auto deadline = std::chrono::steady_clock::now() + zelto::testing::kPatience;
    while (names.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd wake{*signals.wake_fd(), POLLIN, 0};
        if (::poll(&wake, 1, 100) <= 0) continue;
        for (std::string& name : signals.take()) names.push_back(std::move(name));
    }
    return names;
}

TEST(StopSignals, EachSignalToTheProcessWakesThePipeAndIsNamed) {
    StopSignals signals;
    ASSERT_TRUE(signals.wake_fd());
    EXPECT_TRUE(signals.take().empty());  // nothing came: no wait either
    // Sent from threads of their own, as the system sends them: any thread may run the handler.
    std::vector<std::thread> senders;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) senders.emplace_back([number] { ::kill(::getpid(), number); });
    for (std::thread& t : senders) t.join();
    std::vector<std::string> names = take_until(signals, 3);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SIGHUP", "SIGINT", "SIGTERM"}));
    EXPECT_TRUE(signals.take().empty());
}

TEST(StopSignals, OneOwnerAtATimeAndThePreviousHandlingComesBack) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        StopSignals first;
        EXPECT_THROW(StopSignals second, OsError);
        // The refused second owner took nothing from the first.
        ::kill(::getpid(), SIGTERM);
        EXPECT_EQ(take_until(first, 1), std::vector<std::string>{"SIGTERM"});
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    StopSignals again;  // the place is free once its owner went
    EXPECT_TRUE(again.wake_fd());
    ::sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
}  // namespace zelto::platform
