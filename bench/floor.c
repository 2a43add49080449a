/* The floor: the least that any program printing these six lines can cost. Six write(2) calls,
 * statically linked, and nothing else. */
#include <unistd.h>

int main(void)
{
    static const char lines[6][16] = {"value of a: 10\n", "value of a: 11\n", "value of a: 12\n",
                                      "value of a: 13\n", "value of a: 14\n", "value of a: 15\n"};
    for (int i = 0; i < 6; ++i) {
        (void)write(1, lines[i], 15);
    }
    return 0;
}
