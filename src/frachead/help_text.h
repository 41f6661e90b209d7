// The texts of --help, --version and a refused command line.
#pragma once

#include <string>

// The synopsis and the options (those the parser accepts), one line each.
std::string usage_text();

// The usage, then what a newcomer needs to run the program: the question,
// the files, the variables, the installed template (`installed_template`,
// empty when none is installed) and where the rest is told.
std::string help_text(const std::string &installed_template, bool present);

// The name, the version, and the path of the fast kernel on this processor.
std::string version_text();
