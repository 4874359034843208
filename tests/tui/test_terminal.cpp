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

// The terminal goes away while the program reads it: the read tells so, and the kernel's
// hang-up for it, which may come only after the program gave the terminal back, must not end
// the program while it still closes its database.
TEST(Terminal, RegressionAHangUpAfterTheTerminalWentAwayDoesNotCutTheWayOutShort) {
    int Ready[2];
    ASSERT_EQ(::pipe(Ready), 0);
    int Master = -1;
    const pid_t Pid = ::forkpty(&Master, nullptr, nullptr, nullptr);
    if (Pid == 0) {
        ::setenv("TERM", "xterm", 1);
        for (int Signal : {SIGHUP, SIGINT, SIGTERM}) ::signal(Signal, SIG_DFL);
        // The hang-up is held back until the terminal is given back, as a late one comes.
        sigset_t Hup;
        sigemptyset(&Hup);
        sigaddset(&Hup, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &Hup, nullptr);
        bool WentAway = false;
        {
            tui::TTerminal Terminal;
            [[maybe_unused]] const ssize_t N = ::write(Ready[1], "r", 1);
            try {
                for (bool Resized = false; !Terminal.QuitSignal();) Terminal.Read(100, Resized);
            } catch (const std::runtime_error&) {
                WentAway = true;
            }
        }
        ::sigprocmask(SIG_UNBLOCK, &Hup, nullptr);
        ::_exit(WentAway ? 7 : 8);
    }
    ASSERT_GT(Pid, 0);
    char Byte;
    ASSERT_EQ(::read(Ready[0], &Byte, 1), 1);
    ::close(Master);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    ::close(Ready[0]);
    ::close(Ready[1]);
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
