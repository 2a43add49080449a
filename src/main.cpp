// early-exit: counts from 10 and leaves the loop with break as soon as the count passes 15.

// The console title is the one thing that differs between systems: Windows sets it with its own
// console call, and elsewhere a stand-in of ours with the same name sets the terminal's or tab's.
#ifdef _WIN32
#include <windows.h>
#else
#include "console_title.h"
#endif

#include <iostream>

using namespace std;

int main()
{
    SetConsoleTitleA("earlyexit.test");

    int a = 10;

    // The loop's own test stands after the body (a do-while), so each pass writes its line and
    // steps the count before either way out is tried.
    do {
        cout << "value of a: " << a << endl;
        a++;

        // The early exit fires when a reaches 16, so the bound of 20 below never gets to end the
        // loop: the lines for 16 to 19 are never written.
        if (a > 15) {
            break;
        }
    } while (a < 20);

    return 0;
}
