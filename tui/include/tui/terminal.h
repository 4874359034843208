// The terminal as a screen of character cells and a source of input bytes: takes it over with
// ncurses, and gives it back as it found it on every way out (return, exception, exit, signal).
#pragma once

#include <string>

struct screen;  // ncurses' SCREEN

namespace tui {

class TTerminal {
public:
    // Takes over the terminal on standard input and output: full-screen mode, raw input, no
    // echo, hidden cursor, and mouse reports of every press, release and move (SGR encoding).
    // Raises std::runtime_error when standard input or output is not a terminal.
    TTerminal();
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    // Gives the terminal back; called by the destructor, and safe to call more than once.
    void Restore();

    int Columns() const;
    int Rows() const;

    // Waits up to TimeoutMs (-1: without limit) for input or a change of the terminal's size.
    // Returns the bytes that arrived (possibly none); Resized is set when the size changed,
    // after the screen has taken on the new size.
    std::string Read(int TimeoutMs, bool& Resized);

    // The signal (SIGHUP, SIGINT or SIGTERM) that asked the program to end, 0 while none has.
    // Such a signal only makes Read return, so that the program can end its loop and close what
    // it holds open; a second interrupt or terminate ends the program at once (a second hang-up
    // does not: a terminal going away sends more than one). Stays set after Restore.
    int QuitSignal() const;

    // Shows what was drawn on the ncurses screen since the last call.
    void Present();

private:
    ::screen* FScreen = nullptr;
    bool FActive = false;
};

}  // namespace tui
