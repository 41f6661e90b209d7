// Which BMP template a run uses.  In this order:
//
//   1. the file of --template, as given (a relative name starts from the
//      working directory, which -C has already changed);
//   2. refhead.bmp in the working directory, whenever that name exists
//      there: a template that cannot be read is refused when it is read,
//      never passed over for another one;
//   3. the installed template, share/frachead/refhead.bmp beside the bin/
//      that holds the running program: the install tree the program belongs
//      to, wherever it was installed (`cmake --install --prefix`) or moved;
//   4. the same file under the prefix the program was built for, for a
//      program copied somewhere alone.
//
// An installed template is announced in one line on standard error.  With
// none of them, or with a --template file that does not exist, the run ends
// with kExitTemplate before any file is touched.
#pragma once

#include <string>
#include <vector>

// The template's name in the working directory.
extern const char kWorkingTemplate[];

// The installed templates (3 and 4 above), in the order they are tried.
std::vector<std::string> installed_templates();

// The first of `installed` that is a regular file; empty when none is.
std::string first_installed_template(const std::vector<std::string> &installed);

struct TemplateChoice {
    std::string path;        // empty: there is none
    bool installed = false;  // an installed template, not the user's own
};

// The template by the order above, with `given` the --template file (empty
// when none was given) and `installed` the templates of 3 and 4.
TemplateChoice choose_template(const std::string &given, const std::vector<std::string> &installed);

// The template of this run: announces an installed one, ends the run when
// there is none.
std::string template_for_run(const std::string &given);
