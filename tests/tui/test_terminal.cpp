// The terminal's handling of the signals that ask a program to end, in a child on a real
// pseudo-terminal.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "tui/terminal.h"

namespace {

// Runs Body in a child whose terminal is a fresh pseudo-terminal, the quit signals at their
// default actions (a shell may start tests with some ignored), reads what it writes until it
// ends, and returns its wait status.
template <class F>
int RunOnPty(F Body) {
    int Master = -1;
    const pid_t Pid = ::forkpty(&Master, nullptr, nullptr, nullptr);
    if (Pid == 0) {
        ::setenv("TERM", "xterm", 1);
        for (int Signal : {SIGHUP, SIGINT, SIGTERM}) ::signal(Signal, SIG_DFL);
        Body();
        ::_exit(0);
    }
    EXPECT_GT(Pid, 0);
    if (Pid < 0) return -1;
    char Buffer[4096];
    while (::read(Master, Buffer, sizeof Buffer) > 0) {
    }
    ::close(Master);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    return Status;
}

TEST(Terminal, RegressionAHangUpAfterTheTerminalIsGivenBackDoesNotCutTheWayOutShort) {
    // A terminal that goes away hangs up more than once; the later ones may come after the
    // program gave the terminal back and while it still closes its database.
    const int Status = RunOnPty([] {
        int Signal = 0;
        {
            tui::TTerminal Terminal;
            ::raise(SIGHUP);
            Signal = Terminal.QuitSignal();
        }
        ::raise(SIGHUP);
        ::_exit(Signal == SIGHUP ? 7 : 8);
    });
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << (WIFSIGNALED(Status) ? WTERMSIG(Status) : 0);
    EXPECT_EQ(WEXITSTATUS(Status), 7);
}

TEST(Terminal, ASecondInterruptOnTheWayOutEndsTheProgram) {
    const int Status = RunOnPty([] {
        {
            tui::TTerminal Terminal;
            ::raise(SIGINT);
        }
        ::raise(SIGINT);
        ::_exit(7);
    });
    ASSERT_TRUE(WIFSIGNALED(Status)) << "exit status " << WEXITSTATUS(Status);
    EXPECT_EQ(WTERMSIG(Status), SIGINT);
}

TEST(Terminal, WithoutAQuitSignalTheProgramsOwnActionsComeBack) {
    // Also for the signals on which ncurses puts handlers of its own.
    for (int Signal : {SIGHUP, SIGINT, SIGTERM}) {
        const int Status = RunOnPty([Signal] {
            { tui::TTerminal Terminal; }
            ::raise(Signal);
            ::_exit(7);
        });
        ASSERT_TRUE(WIFSIGNALED(Status)) << "exit status " << WEXITSTATUS(Status);
        EXPECT_EQ(WTERMSIG(Status), Signal);
    }
}

}  // namespace
