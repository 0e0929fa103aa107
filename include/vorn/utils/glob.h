#pragma once

// Shell-style match of the whole text, byte by byte and case-sensitive: '?', '*' (also across '/'),
// classes "[...]" and "[!...]" with ranges, and '\' quoting the next byte.
bool glob_match(const char* pattern, const char* text);
