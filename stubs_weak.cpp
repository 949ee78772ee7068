// Temporary weak stand-ins so that every part links while the others
// are being written.  Each real definition overrides its stand-in.
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>
#define W __attribute__((weak))
W const char BANNER[] = " »æ©º";
