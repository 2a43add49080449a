// Sets the browser tab's title from a program that the page compiled and runs itself, as the
// Windows console call sets the console window's.
#include "console_title.h"

#include <cstddef>
#include <cstring>

// The page that runs the program provides this call: it sets the tab's title to the `length`
// bytes of UTF-8 at `title` and returns nonzero when it did, zero when there is no tab to title.
extern "C" __attribute__((import_module("early_exit"), import_name("set_title"))) int
set_title(const char *title, std::size_t length);

int SetConsoleTitleA(const char *title) noexcept
{
    return title != nullptr ? set_title(title, std::strlen(title)) : 0;
}
