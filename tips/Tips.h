#pragma once
// The tips library: the short usage tips that the programs show in their
// status bars and placing hints, by number, in English and Chinese.

#include <string>

#define HESTRA_API __attribute__((visibility("default")))

// The text of tip `id` (103 to 150) in the current user-interface language
// (UTF-8), as the engine's string tables choose it; "" for an id without a
// tip. Keeps no state of its own; safe to call from any thread.
HESTRA_API std::string GetTip(unsigned int id);
