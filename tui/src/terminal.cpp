// Taking over and giving back the terminal, signal-safe restore and input reading.
#include "tui/terminal.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <term.h>
#include <unistd.h>

namespace tui {

namespace {

// Any-event mouse tracking (presses, releases, moves with and without a button) in the SGR
// encoding, which has no limit on coordinates and tells which button went up.
constexpr char MouseOn[] = "\033[?1000h\033[?1002h\033[?1003h\033[?1006h";
constexpr char MouseOff[] = "\033[?1006l\033[?1003l\033[?1002l\033[?1000l";

// What the restore needs, prepared before the terminal is touched so that a signal handler
// can restore with write() and tcsetattr() alone (both async-signal-safe).
struct TSavedState {
    volatile sig_atomic_t Active = 0;
    termios Mode{};
    char Leave[256] = {};  // mouse off, attributes off, cursor shown, leave the alternate screen
    std::size_t LeaveLength = 0;
};
TSavedState Saved;

int WakePipe[2] = {-1, -1};
volatile sig_atomic_t ResizePending = 0;
volatile sig_atomic_t QuitPending = 0;

// The signals that ask a program to end: the first only wakes Read, so that the program can
// close what it has open (a database, say) on its ordinary way out.
constexpr int QuitSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr int FatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE};
struct sigaction OldActions[std::size(FatalSignals)];
struct sigaction OldQuitActions[std::size(QuitSignals)];
struct sigaction OldWinch;
std::terminate_handler OldTerminate = nullptr;

void WriteAll(const char* Data, std::size_t Length) {
    while (Length > 0) {
        const ssize_t N = ::write(STDOUT_FILENO, Data, Length);
        if (N <= 0) return;
        Data += N;
        Length -= static_cast<std::size_t>(N);
    }
}

// The restore that works anywhere, also inside a signal handler.
void EmergencyRestore() {
    if (!Saved.Active) return;
    Saved.Active = 0;
    WriteAll(Saved.Leave, Saved.LeaveLength);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &Saved.Mode);
}

void OnFatalSignal(int Signal) {
    EmergencyRestore();
    // Die of the same signal, with its default action, as if nothing had caught it.
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
}

void Wake() {
    if (WakePipe[1] >= 0) {
        const char Byte = 'w';
        [[maybe_unused]] const ssize_t N = ::write(WakePipe[1], &Byte, 1);
    }
}

void OnResize(int) {
    ResizePending = 1;
    Wake();
}

// A second interrupt or terminate request, while the program is still on its way out, ends it
// at once. Hang-ups come more than once when a terminal goes away (from the kernel and from a
// terminal multiplexer), so a later one changes nothing.
void OnQuitSignal(int Signal) {
    if (QuitPending) {
        if (Signal != SIGHUP) OnFatalSignal(Signal);
        return;
    }
    QuitPending = Signal;
    Wake();
}

void OnTerminate() {
    EmergencyRestore();
    if (OldTerminate) OldTerminate();
    std::abort();
}

void AppendCap(const char* Name) {
    const char* Cap = tigetstr(const_cast<char*>(Name));
    if (!Cap || Cap == reinterpret_cast<const char*>(-1)) return;
    const std::size_t Length = std::strlen(Cap);
    if (Saved.LeaveLength + Length >= sizeof Saved.Leave) return;
    std::memcpy(Saved.Leave + Saved.LeaveLength, Cap, Length);
    Saved.LeaveLength += Length;
}

// The program's own actions, taken before ncurses puts handlers of its own on some of these
// signals: those are what the program gets back with the terminal.
void SaveHandlers() {
    for (std::size_t I = 0; I < std::size(FatalSignals); ++I) ::sigaction(FatalSignals[I], nullptr, &OldActions[I]);
    for (std::size_t I = 0; I < std::size(QuitSignals); ++I) ::sigaction(QuitSignals[I], nullptr, &OldQuitActions[I]);
    ::sigaction(SIGWINCH, nullptr, &OldWinch);
}

void InstallHandlers() {
    struct sigaction Action {};
    Action.sa_handler = OnFatalSignal;
    sigemptyset(&Action.sa_mask);
    for (int Signal : FatalSignals) ::sigaction(Signal, &Action, nullptr);
    Action.sa_handler = OnQuitSignal;
    for (int Signal : QuitSignals) ::sigaction(Signal, &Action, nullptr);
    struct sigaction Winch {};
    Winch.sa_handler = OnResize;
    sigemptyset(&Winch.sa_mask);
    Winch.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &Winch, nullptr);
    OldTerminate = std::set_terminate(OnTerminate);
}

// Once a quit signal has come, its handlers stay: the program is on its way out, closing what
// it holds after the terminal is given back, and a late hang-up (a terminal that goes away
// sends more than one) must not cut that short.
void RemoveHandlers() {
    for (std::size_t I = 0; I < std::size(FatalSignals); ++I) ::sigaction(FatalSignals[I], &OldActions[I], nullptr);
    if (!QuitPending)
        for (std::size_t I = 0; I < std::size(QuitSignals); ++I) ::sigaction(QuitSignals[I], &OldQuitActions[I], nullptr);
    ::sigaction(SIGWINCH, &OldWinch, nullptr);
    std::set_terminate(OldTerminate);
}

}  // namespace

TTerminal::TTerminal() {
    if (Saved.Active) throw std::runtime_error("the terminal is already taken over");
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        throw std::runtime_error("standard input and output must be a terminal");
    std::setlocale(LC_ALL, "");
    if (::tcgetattr(STDIN_FILENO, &Saved.Mode) != 0) throw std::runtime_error("cannot read the terminal's mode");
    if (::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");

    SaveHandlers();
    // newterm, unlike initscr, reports an unusable terminal instead of ending the program.
    FScreen = newterm(nullptr, stdout, stdin);
    if (!FScreen) {
        ::close(WakePipe[0]);
        ::close(WakePipe[1]);
        WakePipe[0] = WakePipe[1] = -1;
        const char* Term = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use the terminal type '") + (Term ? Term : "") + "'");
    }
    set_term(FScreen);
    Saved.LeaveLength = 0;
    std::memcpy(Saved.Leave, MouseOff, sizeof MouseOff - 1);
    Saved.LeaveLength = sizeof MouseOff - 1;
    AppendCap("sgr0");
    AppendCap("cnorm");
    AppendCap("rmcup");
    Saved.Active = 1;
    FActive = true;
    InstallHandlers();
    std::atexit(EmergencyRestore);

    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // key sequences are decoded by the host itself
    curs_set(0);
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    refresh();
    WriteAll(MouseOn, sizeof MouseOn - 1);
}

TTerminal::~TTerminal() { Restore(); }

void TTerminal::Restore() {
    if (!FActive) return;
    FActive = false;
    WriteAll(MouseOff, sizeof MouseOff - 1);
    endwin();
    delscreen(FScreen);
    FScreen = nullptr;
    Saved.Active = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &Saved.Mode);
    RemoveHandlers();
    ::close(WakePipe[0]);
    ::close(WakePipe[1]);
    WakePipe[0] = WakePipe[1] = -1;
}

int TTerminal::QuitSignal() const { return QuitPending; }

int TTerminal::Columns() const { return COLS; }
int TTerminal::Rows() const { return LINES; }

std::string TTerminal::Read(int TimeoutMs, bool& Resized) {
    Resized = false;
    pollfd Fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
    std::string Bytes;
    if (!ResizePending && !QuitPending && ::poll(Fds, 2, TimeoutMs) > 0 && (Fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char Buffer[4096];
        const ssize_t N = ::read(STDIN_FILENO, Buffer, sizeof Buffer);
        if (N > 0) {
            Bytes.assign(Buffer, static_cast<std::size_t>(N));
        } else if (N == 0 || (Fds[0].revents & (POLLHUP | POLLERR))) {
            // The kernel's hang-up for the terminal that went away may come only now, once the
            // program is on its way out closing what it holds: it counts as come, so that its
            // handler stays and it changes nothing then.
            if (!QuitPending) QuitPending = SIGHUP;
            throw std::runtime_error("the terminal went away");
        }
    }
    if (ResizePending) {
        ResizePending = 0;
        char Drain[64];
        while (::read(WakePipe[0], Drain, sizeof Drain) > 0) {
        }
        winsize Size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) == 0 && Size.ws_row > 0 && Size.ws_col > 0)
            resizeterm(Size.ws_row, Size.ws_col);
        Resized = true;
    }
    return Bytes;
}

void TTerminal::Present() { refresh(); }

}  // namespace tui
