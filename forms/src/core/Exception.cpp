/*
 * Puts arg in place of the first %s or %d only; a pattern without either comes back unchanged.
 */
#include "forms/Exception.h"

std::string FormatMessage(const std::string& pattern, const std::string& arg) {
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '%' && (pattern[i + 1] == 's' || pattern[i + 1] == 'd'))
            return pattern.substr(0, i) + arg + pattern.substr(i + 2);
    }
    return pattern;
}
