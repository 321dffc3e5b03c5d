#pragma once
// Opens the main window and runs the event loop until it is closed.
namespace corvane {

// Exit status: 0 after the window closed; 1 when no display can be opened
// (the message on standard error points to --cli).
int run_window(int& argc, char** argv);

}  // namespace corvane
