// tresorio-cli: the program without a window, for schedulers and servers.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fputs("tresorio-cli: tato akce zatím není k dispozici.\n", stderr);
    return 2;
}
