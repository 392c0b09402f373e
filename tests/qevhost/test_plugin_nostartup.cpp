// A library without Startup, for the loader's missing-symbol message.
extern "C" __attribute__((visibility("default"))) int NotStartup() { return 0; }
