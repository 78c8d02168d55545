// A library that loads but offers no self-registration entry.
extern "C" int QbNotAComponent() { return 0; }
