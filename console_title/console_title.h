// The Windows console call that sets the console window's title, for POSIX systems, where the
// title of the controlling terminal stands in for the console window's.
#pragma once

// Sets the terminal's title to `title`, less any control characters. Returns nonzero when the
// title was sent to the terminal and zero when it was not: no controlling terminal, a terminal
// that would print the title as text, or a process running in the background. Never throws.
int SetConsoleTitleA(const char *title) noexcept;

// A program linked with this library also ignores SIGPIPE from the start, so that writing to a
// pipe whose reader has gone fails as it does on Windows, instead of ending the program.
