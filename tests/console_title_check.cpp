// Test helper for Windows: runs the program named by its argument in this helper's own console,
// waits for it, and writes the console's title as it then stands, read back with the console's
// own call, to standard error. Exits with the program's exit status.
#include <windows.h>

#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        return 2;
    }

    // A title of our own first, so that a program that sets none leaves this one to be read.
    SetConsoleTitleA("console-title-check");

    std::string command_line = std::string("\"") + argv[1] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 3;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    char title[256];
    const DWORD length = GetConsoleTitleA(title, sizeof title);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), title, length, &written, nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
    return static_cast<int>(status);
}
