// Zelto Pro's entry point.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::puts("Zelto Pro");
    return 0;
}
