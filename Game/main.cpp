#include <cstdio>
int main() { std::puts("vaskel: the entry point is not built yet"); return 0; }
