// The demo application's entry point: reads the command line, opens the data, and runs the
// form in the terminal until the user quits.
#include <csignal>
#include <iostream>

#include "chaindata.h"
#include "demoform.h"
#include "options.h"
#include "sampledb.h"
#include "tui/terminalhost.h"

namespace {

constexpr const char* Program = "ramelo-demo";

// Runs the demo; returns its exit status, and in QuitSignal the signal that asked it to end.
int Run(const demo::TDemoOptions& Options, int& QuitSignal) {
    // Everything that can fail on bad input happens before the terminal is taken over, so its
    // message lands on an ordinary terminal.
    std::unique_ptr<demo::TChainData> Data;
    try {
        Data = Options.OpenPath.empty()
                   ? demo::TChainData::Sample(
                         Options.DatabasePath.empty() ? demo::DefaultSampleDatabasePath() : Options.DatabasePath,
                         Options.Query)
                   : demo::TChainData::Open(Options.OpenPath, Options.Chain, Options.Query);
    } catch (const std::exception& E) {
        std::cerr << Program << ": " << E.what() << "\n";
        return 1;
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
        std::cerr << Program << ": " << E.what() << "\nTry '" << Program << " --help' for more information.\n";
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
        std::cerr << Program << ": " << E.what() << "\n";
    }
    // A signal that asked the program to end ends it now, with everything closed: the
    // database's journal files are gone, and the parent sees how the program ended.
    if (QuitSignal) {
        std::signal(QuitSignal, SIG_DFL);
        std::raise(QuitSignal);
    }
    return Status;
}
