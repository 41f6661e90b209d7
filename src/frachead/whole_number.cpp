#include "frachead/whole_number.h"

bool parse_whole_number(const char *text, long low, long high, long &value) {
    if (!text || !*text) return false;
    long number = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Past `high` the number is refused anyway: stop growing it there,
        // so that no string of digits can overflow.
        if (number <= high) number = number * 10 + (*p - '0');
    }
    if (number < low || number > high) return false;
    value = number;
    return true;
}
