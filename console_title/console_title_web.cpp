// Sets the browser tab's title, as the Windows console call sets the console window's.
#include "console_title.h"

#include <emscripten.h>

// Without a document, as when Node runs the program, there is no title to set. The body is
// JavaScript, which clang-format would lay out as C++.
// clang-format off
EM_JS(int, set_document_title, (const char *title), {
    if (typeof document !== 'object') {
        return 0;
    }
    document.title = UTF8ToString(title);
    return 1;
});
// clang-format on

int SetConsoleTitleA(const char *title) noexcept
{
    return title != nullptr ? set_document_title(title) : 0;
}
