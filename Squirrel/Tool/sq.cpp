#include <cstdio>
int main() { std::fprintf(stderr, "usage: sq [-c] [-o out] file\n"); return 1; }
