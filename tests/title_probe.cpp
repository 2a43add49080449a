// Test helper: sets the terminal's title to its first argument through the console title call,
// and exits 0 when the call reports success, 1 when it reports failure.
#include "console_title.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        return 2;
    }
    return SetConsoleTitleA(argv[1]) != 0 ? 0 : 1;
}
