// A stand-in plug-in for the loader tests: Startup answers 17 only for the arguments qevhost passes.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int Startup(void* a, void* b, void* c, void* d) {
    bool nullFirstThree = a == nullptr && b == nullptr && c == nullptr;
    bool taggedFourth = d != nullptr && std::strcmp(static_cast<const char*>(d), "qevhost") == 0;
    return nullFirstThree && taggedFourth ? 17 : -5;
}
