// A small shared library for the tests of declared external functions.
#include <cstring>

extern "C" {

int add3(const char* a, const char* b, const char* c) {
    return static_cast<int>(std::strlen(a) + std::strlen(b) + std::strlen(c));
}
const char* echo(const char* s) {
    return s;
}
const char* nothing() {
    return nullptr;
}
int answer() {
    return 42;
}
int sum_i(int a, int b) {
    return a + b;
}
unsigned short twice_w(unsigned short w) {
    return static_cast<unsigned short>(w * 2);
}
unsigned int big_d(unsigned int d) {
    return d + 1;
}
int is_all_bits(int b) {
    return b == -1 ? 1 : 0;
}
// writes well past the text it was given
void scribble(char* buf) {
    std::memset(buf, 'x', 2000);
    buf[2000] = 0;
}
int crash(int) {
    volatile int* p = nullptr;
    return *p;
}
}
