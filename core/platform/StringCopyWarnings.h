#pragma once

// GCC 12 inlines std::string's copies (a literal joined to a string, a replace) into their caller
// and may then warn of a copy of 2^63 bytes, past either buffer or onto itself
// (-Wstringop-overflow, -Wstringop-overread, -Warray-bounds, -Wrestrict): a false positive of
// GCC 12, which no length can reach. Which of them it gives depends on the unit, and GCC warns of
// one library line once per unit, so the line it names moves as the unity batches shift. The two
// macros go around a line it names.
#if defined(__GNUC__) && !defined(__clang__)
#define NIVLET_IGNORE_STRING_COPY_WARNINGS                                  \
    _Pragma("GCC diagnostic push")                                          \
    _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")               \
    _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")               \
    _Pragma("GCC diagnostic ignored \"-Warray-bounds\"")                    \
    _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define NIVLET_RESTORE_WARNINGS _Pragma("GCC diagnostic pop")
#else
#define NIVLET_IGNORE_STRING_COPY_WARNINGS
#define NIVLET_RESTORE_WARNINGS
#endif
