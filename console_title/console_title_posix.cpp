// Sets the controlling terminal's title with the xterm title sequence, as the Windows console
// call sets the console window's.
#include "console_title.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Where a Windows console program just sees a write fail, a POSIX process is sent a signal that
// ends it: SIGPIPE when its output pipe has lost its reader (status 141), and SIGXFSZ when its
// output file would grow past the file-size limit (status 153). Ignoring both before main runs
// gives the Windows behaviour: the write fails, the stream notes the error, the program goes on.
bool ignore_signals_of_failed_writes() noexcept
{
    const bool pipe_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    const bool file_size_ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    return pipe_ignored && file_size_ignored;
}
[[maybe_unused]] const bool failed_writes_are_errors = ignore_signals_of_failed_writes();

// The Linux virtual console and dumb terminals print the title sequence as text.
bool terminal_shows_titles() noexcept
{
    const char *term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0 &&
           std::strcmp(term, "linux") != 0;
}

// C0 controls and DEL could end the sequence early and start another one.
bool is_control(char c) noexcept
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool write_all(int fd, const char *data, size_t size) noexcept
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes the xterm title sequence, ESC ] 0 ; title BEL, the title stripped of control
// characters: in one write for any title that fits the buffer, in pieces for a longer one.
bool write_title_sequence(int tty, const char *title) noexcept
{
    constexpr std::string_view sequence_start = "\033]0;";
    constexpr char sequence_end = '\a';

    std::array<char, 256> buffer{};
    size_t used = sequence_start.copy(buffer.data(), sequence_start.size());
    for (const char *c = title; *c != '\0'; ++c) {
        if (is_control(*c)) {
            continue;
        }
        buffer[used++] = *c;
        if (used == buffer.size() - 1) { // keep room for the end of the sequence
            if (!write_all(tty, buffer.data(), used)) {
                return false;
            }
            used = 0;
        }
    }
    buffer[used++] = sequence_end;
    return write_all(tty, buffer.data(), used);
}

} // namespace

int SetConsoleTitleA(const char *title) noexcept
{
    if (title == nullptr || !terminal_shows_titles()) {
        return 0;
    }

    // The terminal itself, not standard output, which may be a file or a pipe. O_NOCTTY keeps it
    // from becoming our controlling terminal and O_CLOEXEC keeps it from child processes.
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return 0;
    }

    // A background job must not retitle the terminal under the program in the foreground, nor be
    // stopped by SIGTTOU for trying.
    const bool in_foreground = tcgetpgrp(tty) == getpgrp();
    const bool sent = in_foreground && write_title_sequence(tty, title);

    // With standard output closed this descriptor may be number 1; closing it here keeps the
    // program's lines from ever reaching the terminal through it.
    close(tty);
    return sent ? 1 : 0;
}
