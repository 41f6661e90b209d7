// The numbers of the command line and of the settings' variables.
#pragma once

// True when `text` is a whole number from `low` to `high` written in decimal
// digits and nothing else: no sign, no blank on either side, no fraction,
// nothing after it ("2abc", "1.5", "3 x", " 4", "4 ", "+4" and "" are all
// refused).  Leading zeros are allowed.  The number goes to `value`.
// `high` stays below LONG_MAX / 10.
bool parse_whole_number(const char *text, long low, long high, long &value);
