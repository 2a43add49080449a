// The Windows console call that sets the console window's title, for the systems that lack it:
// on POSIX systems the title of the controlling terminal stands in for the console window's, and
// in a browser the title of the page's tab.
#pragma once

// Sets the title to `title`. Returns nonzero when the title was set and zero when it was not.
// On a POSIX system it sends the text, less any control characters, to the terminal, and does
// not when there is no controlling terminal, the terminal would print the title as text, or the
// process runs in the background. In a browser it sets the page's title, and does nothing where
// there is no page (under Node); compiled in the page for WASI, it asks the page to set it.
// Never throws.
int SetConsoleTitleA(const char *title) noexcept;

// On a POSIX system, a program linked with this library also ignores SIGPIPE and SIGXFSZ from
// the start, so that writing to a pipe whose reader has gone, or past the file-size limit, fails
// as it does on Windows, instead of ending the program.
