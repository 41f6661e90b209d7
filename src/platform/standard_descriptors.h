// The standard descriptors, checked once at the program's start.
//
// A standard descriptor closed at start would be handed to the next file
// opened, and console output would land in a job file: /dev/null stands in
// for it, and output to a standard output closed at start counts as failed
// (console.h).
#pragma once

// Opens /dev/null on each of standard input, output and error that is
// closed.  Call first thing in main, before any file is opened.
void hold_standard_descriptors();

// True when `hold_standard_descriptors` found standard output closed.
bool standard_output_closed_at_start();
