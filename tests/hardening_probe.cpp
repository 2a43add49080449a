// The code that the program itself lacks, for the hardening test to look at: built through the
// same hardening target as the program, each function shows what one protection does to code that
// needs it. It is never run.

#include <cstddef>
#include <cstdlib>
#include <cstring>

// An object that asks for an executable stack, as one assembled without care may: on ELF systems
// the link must give the program a non-executable stack all the same.
#ifdef __ELF__
asm(".pushsection .note.GNU-stack,\"x\",%progbits\n.popsection");
#endif

extern "C" {

// A stack allocation whose size is known only at run time: stack-clash protection touches each
// page of it as the stack grows, so that it cannot jump over a guard page.
[[gnu::noinline]] char grow_stack(std::size_t size)
{
    auto *buffer = static_cast<char *>(__builtin_alloca(size));
    std::memset(buffer, 'a', size);
    return buffer[size / 2];
}

// A copy into a buffer whose size the compiler knows: _FORTIFY_SOURCE calls the checked copy, and
// the stack protector guards the buffer with a canary.
[[gnu::noinline]] char copy_into_fixed_buffer(const char *text)
{
    char buffer[16];
    std::strcpy(buffer, text);
    return buffer[1];
}

// A copy into a buffer whose size is known only at run time: _FORTIFY_SOURCE=3 checks it too.
[[gnu::noinline]] char *copy_into_allocated_buffer(const char *text, std::size_t size)
{
    auto *buffer = static_cast<char *>(std::malloc(size));
    if (buffer != nullptr) {
        std::strcpy(buffer, text);
    }
    return buffer;
}
}

int main(int argc, char **argv)
{
    const auto size = static_cast<std::size_t>(argc) * 4096;
    char *copy = copy_into_allocated_buffer(argv[0], size);
    std::free(copy);
    return grow_stack(size) + copy_into_fixed_buffer(argv[0]);
}
