// The demo application's entry point: reads the command line, opens the data, and runs the
// form in the terminal until the user quits.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>

#include "chaindata.h"
#include "demoform.h"
#include "options.h"
#include "printable.h"
#include "sampledb.h"
#include "schema.h"
#include "tui/terminalhost.h"

namespace {

constexpr const char* Program = "ramelo-demo";

// Offers the chains of the database's foreign keys on the terminal and reads the user's
// choice; without a terminal, lists them before giving up.
std::vector<demo::TChainLevel> PickChain(const std::vector<std::vector<demo::TChainLevel>>& Offers) {
    std::string List;
    for (std::size_t I = 0; I < Offers.size(); ++I)
        List += "  " + std::to_string(I + 1) + ". " + demo::Printable(demo::ChainText(Offers[I])) + "\n";
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::cerr << "The foreign keys of this database form these chains:\n" << List;
        throw std::runtime_error("no --chain given; name one of the chains above with --chain \"...\"");
    }
    std::cout << "The foreign keys of this database form these chains:\n" << List;
    while (true) {
        std::cout << "Browse which one? [1-" << Offers.size() << ", Enter for 1, q to quit] " << std::flush;
        std::string Line;
        if (!std::getline(std::cin, Line) || Line == "q" || Line == "Q") return {};
        if (Line.empty()) return Offers.front();
        try {
            std::size_t Used = 0;
            const unsigned long N = std::stoul(Line, &Used);
            if (Used == Line.size() && N >= 1 && N <= Offers.size()) return Offers[N - 1];
        } catch (const std::exception&) {
        }
        std::cout << "Type a number from 1 to " << Offers.size() << ".\n";
    }
}

// Runs the demo; returns its exit status, or the signal that ended it once everything is
// closed.
int Run(const demo::TDemoOptions& Options, int& QuitSignal) {
    // Everything that can fail on bad input happens before the terminal is taken over, so its
    // message lands on an ordinary terminal.
    std::unique_ptr<demo::TChainData> Data;
    try {
        const auto SamplePath = [&] {
            return Options.DatabasePath.empty() ? demo::DefaultSampleDatabasePath() : Options.DatabasePath;
        };
        if (!Options.OpenPath.empty())
            Data = demo::TChainData::Open(Options.OpenPath, Options.Chain, Options.Query, Options.ReadOnly, PickChain);
        else if (!Options.FormPath.empty())
            Data = demo::TChainData::FromForm(Options.FormPath, SamplePath(), Options.ReadOnly);
        else
            Data = demo::TChainData::Sample(SamplePath(), Options.Query, Options.ReadOnly);
    } catch (const std::exception& E) {
        std::cerr << Program << ": " << demo::Printable(E.what()) << "\n";
        return 1;
    }
    if (!Options.WriteFormPath.empty()) {
        std::ofstream Out(Options.WriteFormPath, std::ios::binary);
        Out << Data->FormText(demo::ToTreeStrategy(Options.Strategy));
        if (!Out.flush()) {
            std::cerr << Program << ": " << demo::Printable(Options.WriteFormPath) << ": cannot be written\n";
            return 1;
        }
        return 0;
    }
    tui::TTerminal Terminal;
    tui::TTerminalHost Host(Terminal);
    demo::TDemoForm Form(nullptr, *Data, Options.Strategy, &Host);
    Host.OnIdle = vcl::TNotifyEvent(&Form, &demo::TDemoForm::UpdateStatus);
    Form.Start();
    Host.Run(&Form);
    QuitSignal = Terminal.QuitSignal();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    demo::TDemoOptions Options;
    try {
        Options = demo::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const demo::EUsageError& E) {
        std::cerr << Program << ": " << demo::Printable(E.what()) << "\nTry '" << Program
                  << " --help' for more information.\n";
        return 2;
    }
    if (Options.Help) {
        std::cout << demo::UsageText(Program);
        return 0;
    }
    int Status = 1, QuitSignal = 0;
    try {
        Status = Run(Options, QuitSignal);
    } catch (const std::exception& E) {
        // The terminal is given back by the time this runs.
        std::cerr << Program << ": " << demo::Printable(E.what()) << "\n";
    }
    // A signal that asked the program to end ends it now, with everything closed: the
    // database's journal files are gone, and the parent sees how the program ended.
    if (QuitSignal) {
        std::signal(QuitSignal, SIG_DFL);
        std::raise(QuitSignal);
    }
    return Status;
}
